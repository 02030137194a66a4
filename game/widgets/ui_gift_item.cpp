/*
 * Turns the badge one step in each frame it is active and, on the sign-in badge, re-reads the
 * stored date to decide whether it shows.
 */
#include "game/widgets/ui_gift_item.h"

#include "engine/core/game_object.h"
#include "engine/core/clock.h"
#include "engine/core/prefs.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "game/widgets/sign_view.h"

namespace qv::game {

QV_REGISTER_COMPONENT(UIGiftItem)

void UIGiftItem::Reflect(Reflector& r) {
  r.Field("goldGiftBg", goldGiftBg);
  r.Field("signIn", signIn);
}

void UIGiftItem::Update() {
  GameObject* bg = goldGiftBg.Get();
  if (!bg) return;
  if (signIn) {
    // A few times a second is enough: the claim happens in the sign-in view.
    sinceCheck_ += Time::unscaledDeltaTime();
    // sinceCheck_ starts at 1e9, so the first Update already checks.
    if (sinceCheck_ >= 0.25f) {
      sinceCheck_ = 0;
      auto stored = LocalDateTime::Parse(Prefs::GetString(SignView::kSignDataKey, ""));
      // A stored text that does not parse counts as unclaimed and keeps the badge visible.
      bg->SetActive(!(stored && stored->SameDay(Clock::Now().Date())));
    }
  }
  if (bg->activeSelf()) bg->transform()->Rotate({0.0f, 0.0f, kStep});
}

}  // namespace qv::game
