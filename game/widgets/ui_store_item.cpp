/*
 * Binds a store card to its child controls in Awake and draws its row in Refresh; a click on the
 * buy button passes through the card to the onClick its owner set.
 */
#include "game/widgets/ui_store_item.h"

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "game/widgets/widget_util.h"

namespace qv::game {

QV_REGISTER_COMPONENT(UIStoreItem)

void UIStoreItem::Awake() {
  icon_ = widget::FindChild<ui::Image>(this, "ImageView/ImageIcon");
  nameText_ = widget::FindChild<ui::Text>(this, "ImageView/TextName");
  priceText_ = widget::FindChild<ui::Text>(this, "ButtonPrice/TextPrice");
  auto buttons = gameObject()->GetComponentsInChildren<ui::Button>(true);
  if (!buttons.empty()) buy = buttons.front();
  // The listener keeps a handle, so a click after the card is gone does nothing; onClick is read
  // at the click and may be set after Awake.
  if (ui::Button* button = buy.Get())
    button->onClick.AddListener([self = Handle<UIStoreItem>(this)] {
      if (self && self->onClick) self->onClick(self.Get());
    });
}

void UIStoreItem::Refresh() {
  if (!data_) return;
  const StoreRow* row = data_;
  if (nameText_) nameText_->text = row->Description;
  if (priceText_) priceText_->text = row->PriceString;
  // The icon can arrive after SetData gave the card another row; comparing row pointers drops the
  // late one.
  widget::LoadSpriteInto(icon_, row->Icon, [self = Handle<UIStoreItem>(this), row] {
    return self && self->data_ == row;
  });
  if (row->Video == 1) {
    if (ui::Button* button = buy.Get()) {
      if (ui::Image* image = button->image()) image->sprite = widget::LoadSprite(kWatchSprite);
      button->transition = ui::Selectable::Transition::ColorTint;
    }
  }
}

}  // namespace qv::game
