#include "game/widgets/ui_gift_item.h"

#include "engine/core/game_object.h"
#include "engine/core/registry.h"

namespace qv::game {

QV_REGISTER_COMPONENT(UIGiftItem)

void UIGiftItem::Reflect(Reflector& r) { r.Field("goldGiftBg", goldGiftBg); }

void UIGiftItem::Update() {
  if (GameObject* bg = goldGiftBg.Get()) bg->transform()->Rotate({0.0f, 0.0f, kStep});
}

}  // namespace qv::game
