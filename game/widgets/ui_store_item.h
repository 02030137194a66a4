#pragma once
// UIStoreItem: one product card of the store. A product paid for by watching an
// advertisement ("Video" 1) wears the watch picture on its buy button.

#include <functional>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/data/store_row.h"

namespace qv::game {

class UIStoreItem : public Component {
  QV_COMPONENT(UIStoreItem)

 public:
  static constexpr const char* kWatchSprite = "Texture2D/shop_watch";

  const StoreRow* Data() const { return data_; }
  void SetData(const StoreRow* row) { data_ = row; }

  /// The first button among the card's children.
  Handle<ui::Button> buy;
  /// Set by the store; called with the card when its buy button is clicked.
  std::function<void(UIStoreItem*)> onClick;

  /// Draws the row; nothing while there is no row.
  void Refresh();

  void Awake() override;

 private:
  Handle<ui::Image> icon_;
  Handle<ui::Text> nameText_;
  Handle<ui::Text> priceText_;
  const StoreRow* data_ = nullptr;
};

}  // namespace qv::game
