#include "game/widgets/post_timer.h"

#include "game/menu/settings_panel.h"

#include "engine/core/game_object.h"
#include "engine/core/handle.h"
#include "engine/core/input.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "game/menu/ui_start.h"
#include "game/screens/guide_manager.h"
#include "game/platform/sdk.h"

namespace qv::game {
namespace {
Handle<PostTimer> gInstance;
}

QV_REGISTER_COMPONENT(PostTimer)

PostTimer* PostTimer::Instance() { return gInstance.Get(); }

void PostTimer::Reflect(Reflector& r) { r.Field("postLimit", postLimit); }

void PostTimer::Awake() {
  if (PostTimer* live = gInstance.Get(); live && live != this && !live->IsDestroyPending()) {
    Destroy(gameObject());
    return;
  }
  gInstance = this;
}

void PostTimer::OnDestroy() {
  if (gInstance.Get() == this) gInstance.Reset();
}

void PostTimer::Arm(std::function<void()> onTimeUp) {
  isPost = true;
  if (onTimeUp) OnTimeUp = std::move(onTimeUp);
}

void PostTimer::Disarm() {
  isPost = false;
  timer = 0.0f;
  OnTimeUp = nullptr;
}

void PostTimer::Update() {
  if (gInstance.Get() != this) return;
  // A quit dialog opened under a tutorial panel could not be pressed.
  const GuideManager* guide = GuideManager::Instance();
  if (Input::GetKeyDown(KeyCode::Escape) && !(guide && guide->StepShown())) {
    // In the menu Escape is the quit button, with its confirmation on the desktop.
    if (SettingsPanel* settings = SettingsPanel::Current(); settings && SettingsPanel::IsOpen())
      settings->Close();  // the back key leaves the settings first
    else if (UIStart* menu = UIStart::Instance())
      menu->ButtonQuite_Click();
    else
      SDK::QuiteGame();
  }
  if (!isPost) {
    // Whoever disarmed by hand (isPost = false) may have left the timer running.
    timer = 0.0f;
    return;
  }
  timer += Time::unscaledDeltaTime();
  if (timer < postLimit) return;
  auto action = std::move(OnTimeUp);
  Disarm();
  if (action) action();
}

}  // namespace qv::game
