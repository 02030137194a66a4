#pragma once
// UIArrowItem: one card of the menu's arrow list. The menu hands it an arrow row and its
// state; the card draws them and reports clicks of its button through onClick.

#include <functional>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/ui/button.h"
#include "game/data/arrow_row.h"
#include "game/widgets/shop_card.h"

namespace qv::game {

class UIArrowItem : public Component {
  QV_COMPONENT(UIArrowItem)

 public:
  /// The row shown; rows belong to the hero table, which lives for the whole run.
  const ArrowRow* Data() const { return data_; }
  void SetData(const ArrowRow* row) { data_ = row; }
  bool IsSelected() const { return isSelected_; }
  /// Stores the value and shows or hides the selected mark at once.
  void SetIsSelected(bool value);
  bool HasBuy() const { return hasBuy_; }
  /// Stores the value and shows or hides the price button at once.
  void SetHasBuy(bool value);

  /// The first button among the card's children.
  Handle<ui::Button> arrowBtn;
  /// Set by the list; called with the card when its button is clicked.
  std::function<void(UIArrowItem*)> onClick;

  /// Draws the row and the state; nothing while there is no row.
  void Refresh();

  void Awake() override;

 private:
  ShopCard card_;
  const ArrowRow* data_ = nullptr;
  bool isSelected_ = false;
  bool hasBuy_ = false;
};

}  // namespace qv::game
