/*
 * Binds one hero row to a ShopCard. The setters store a state and pass that one change on, while
 * Refresh redraws everything from the stored fields.
 */
#include "game/widgets/ui_hero_item.h"

#include "engine/core/registry.h"
#include "game/data/table_manager.h"

namespace qv::game {

QV_REGISTER_COMPONENT(UIHeroItem)

void UIHeroItem::Awake() {
  heroBtn = card_.Find(this);
  if (ui::Button* button = heroBtn.Get())
    button->onClick.AddListener([self = Handle<UIHeroItem>(this)] {
      if (self && self->onClick) self->onClick(self.Get());
    });
  // Draws a row that was handed over before Awake ran; without one this does nothing.
  Refresh();
}

void UIHeroItem::SetIsSelected(bool value) {
  isSelected_ = value;
  card_.ShowSelected(value);
}

void UIHeroItem::SetIsBuy(bool value) {
  isBuy_ = value;
  // Id 0 stands in while there is no row.
  card_.ShowOwned(data_ ? data_->Id : 0, value);
}

void UIHeroItem::Refresh() {
  if (!data_) return;
  const HeroRow* row = data_;
  card_.Draw(row->Name, row->Description, row->PriceString, row->Icon,
             [self = Handle<UIHeroItem>(this), row] { return self && self->data_ == row; });
  card_.ShowStats(ShopCard::HeroStats(*row, TableManager::Instance().HeroTable()));
  card_.ShowSelected(isSelected_);
  card_.ShowOwned(row->Id, isBuy_);
}

}  // namespace qv::game
