/*
 * Binds one arrow row to a ShopCard. The setters store a state and pass that one change on, while
 * Refresh redraws everything from the stored fields, so the owner calls it after SetData.
 */
#include "game/widgets/ui_arrow_item.h"

#include "engine/core/registry.h"
#include "game/data/table_manager.h"

namespace qv::game {

QV_REGISTER_COMPONENT(UIArrowItem)

void UIArrowItem::Awake() {
  arrowBtn = card_.Find(this);
  if (ui::Button* button = arrowBtn.Get())
    button->onClick.AddListener([self = Handle<UIArrowItem>(this)] {
      if (self && self->onClick) self->onClick(self.Get());
    });
}

void UIArrowItem::SetIsSelected(bool value) {
  isSelected_ = value;
  card_.ShowSelected(value);
}

void UIArrowItem::SetHasBuy(bool value) {
  hasBuy_ = value;
  card_.ShowOwned(data_ ? data_->Id : 0, value);
}

void UIArrowItem::Refresh() {
  if (!data_) return;
  const ArrowRow* row = data_;
  // The predicate turns false once the item is gone or holds another row.
  card_.Draw(row->Name, row->Description, row->PriceString, row->Icon,
             [self = Handle<UIArrowItem>(this), row] { return self && self->data_ == row; });
  card_.ShowStats(ShopCard::ArrowStats(*row, TableManager::Instance().ArrowTable()));
  card_.ShowSelected(isSelected_);
  card_.ShowOwned(row->Id, hasBuy_);
}

}  // namespace qv::game
