#pragma once
// UIHeroItem: one card of the menu's hero list. The menu hands it a hero row and its
// state; the card draws them and reports clicks of its button through onClick.

#include <functional>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/ui/button.h"
#include "game/data/hero_row.h"
#include "game/widgets/shop_card.h"

namespace qv::game {

class UIHeroItem : public Component {
  QV_COMPONENT(UIHeroItem)

 public:
  /// The row shown; rows belong to the hero table, which lives for the whole run.
  const HeroRow* Data() const { return data_; }
  void SetData(const HeroRow* row) { data_ = row; }
  bool IsSelected() const { return isSelected_; }
  /// Stores the value and shows or hides the selected mark at once.
  void SetIsSelected(bool value);
  bool IsBuy() const { return isBuy_; }
  /// Stores the value and shows or hides the price button at once.
  void SetIsBuy(bool value);

  /// The first button among the card's children.
  Handle<ui::Button> heroBtn;
  /// Set by the list; called with the card when its button is clicked.
  std::function<void(UIHeroItem*)> onClick;

  /// Draws the row and the state; nothing while there is no row.
  void Refresh();

  void Awake() override;

 private:
  ShopCard card_;
  const HeroRow* data_ = nullptr;
  bool isSelected_ = false;
  bool isBuy_ = false;
};

}  // namespace qv::game
