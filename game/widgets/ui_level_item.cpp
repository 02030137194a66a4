/*
 * Draws one level's number, lock, selection and stars on child objects that Awake looks up by
 * name. Awake must therefore run before SetData and SetStars, whose missing images are skipped
 * silently. SetData paints the digits, Refresh the marks, and Update turns the ring.
 */
#include "game/widgets/ui_level_item.h"

#include "engine/core/color.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/transform.h"
#include "game/widgets/widget_util.h"

namespace qv::game {

QV_REGISTER_COMPONENT(UILevelItem)

void UILevelItem::Reflect(Reflector& r) { r.Field("selectedImg", selectedImg); }

void UILevelItem::Awake() {
  lockMark_ = widget::FindChild(this, "ImageLock");
  stars_ = widget::FindChild(this, "Stars");
  single_ = widget::FindChild<ui::Image>(this, "ImageSingle");
  dualLeft_ = widget::FindChild<ui::Image>(this, "ImageDualLeft");
  dualRight_ = widget::FindChild<ui::Image>(this, "ImageDualRight");
  if (auto* button = GetComponent<ui::Button>())
    button->onClick.AddListener([self = Handle<UILevelItem>(this)] {
      if (self && self->onClick) self->onClick(self.Get());
    });
}

std::string UILevelItem::DigitSprite(int digit, bool locked) {
  return (locked ? kLockedDigitPath : kDigitPath) + std::to_string(digit);
}

void UILevelItem::SetData(const LevelRow* row) {
  data_ = row;
  if (!row) return;
  auto put = [this](const Handle<ui::Image>& image, int digit) {
    if (!image) return;
    image->sprite = widget::LoadSprite(DigitSprite(digit, isLocked_));
    image->gameObject()->SetActive(true);
  };
  // Id 7 goes to the single image; 42 gives 42 / 10 = 4 on the left and 42 % 10 = 2 on the right.
  if (row->Id < 10) {
    put(single_, row->Id);
    // The other form's images stay as the layout left them: an item is filled once.
  } else {
    put(dualLeft_, row->Id / 10);
    put(dualRight_, row->Id % 10);
  }
}

void UILevelItem::Refresh() {
  if (!data_) return;
  widget::SetShown(selectedImg, isSelected_);
  widget::SetShown(lockMark_, isLocked_);
}

void UILevelItem::SetStars(int n) {
  GameObject* row = stars_.Get();
  if (!row) return;
  row->SetActive(n > 0);
  // With n = 2, children 0 and 1 turn white and later ones are dimmed. A child without an Image
  // still uses up its index.
  for (int i = 0; i < row->transform()->childCount(); ++i)
    if (auto* star = row->transform()->GetChild(i)->gameObject()->GetComponent<ui::Image>())
      star->color = i < n ? Color::White() : Color(0.25f, 0.2f, 0.2f, 0.6f);
}

void UILevelItem::Update() {
  if (!isSelected_) return;
  if (ui::Image* ring = selectedImg.Get()) ring->transform()->Rotate({0.0f, 0.0f, kRingStep});
}

}  // namespace qv::game
