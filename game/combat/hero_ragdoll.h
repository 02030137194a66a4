#pragma once
// HeroRagdoll: the player's fighter, driven by the pointer. The player presses
// anywhere, drags back like a slingshot and lets go: the drag sets the arm
// angle and the strength, and the drag's end travels toward the finger at the
// hero's aim speed, so a strong draw takes time. It counts its arrows, shows
// two touch circles joined by a line while drawing, can be resupplied and
// revived, and reports its death and running out of arrows to the battle.
// In the duel it reports its aim and shots and acts only on its turn.

#include <functional>
#include <memory>
#include <string>

#include "game/combat/key_aim.h"
#include "game/combat/ragdoll.h"

namespace qv {
class LineRenderer;
class Sprite;
}  // namespace qv

namespace qv::game {

class GamePanel;
class HeroRow;

class HeroRagdoll : public Ragdoll {
  QV_COMPONENT(HeroRagdoll)

 public:
  /// Seconds after the last arrow before the battle hears the hero is out of them.
  static constexpr float kNoArrowDelay = 4.0f;
  /// Aim reports go out about this often during a draw.
  static constexpr float kAimReportInterval = 0.1f;

  std::string arrowPath = "Texture2D/Arrow";
  Handle<GameObject> touchCircleBegin;
  /// Carries the line renderer that joins the two circles.
  Handle<GameObject> touchCircleEnd;
  /// Arrows left; above 10000 the HUD shows "∞".
  int arrowNum = 9999;
  /// End and begin circle sprites ("Texture2D/1", "Texture2D/2"), pivot at the lower left.
  std::shared_ptr<Sprite> shou_sp1;
  std::shared_ptr<Sprite> shou_sp2;
  /// Duel only: the aim (strength, arm angle) during a draw, throttled, and each shot.
  std::function<void(float rate, float angle)> onAiming;
  std::function<void(float rate, float angle)> onShot;
  Handle<Animator> scarf;
  Handle<LineRenderer> touchesLineRenderer;
  float send_aiming_time = 0;
  const HeroRow* Data = nullptr;
  /// May act now; only the duel sets it false.
  bool IsMyRound = true;
  /// The aim keys and the gamepad drive a virtual drag from the hero itself.
  KeyAim keyAim;
  bool keyDrawing = false;

  void Reflect(Reflector& r) override;

  void Appear() override;
  bool TouchBegin(glm::vec2 point) override;
  bool TouchMove(glm::vec2 point) override;
  bool TouchEnd(glm::vec2 point) override;
  void Aiming() override;
  void AddPhysArrow() override;
  void Die() override;

  /// Refill: `arrows` left, full health, the supply effect.
  void Supply(int arrows);
  /// The revive effect on a freshly placed hero.
  void Relive();
  void RefreshTouchCircles();
  void HideTouchCircle();
  /// Drops a draw in progress: strength (and with it the preview), circles and drag.
  /// Death and freezing call it, so a draw never outlives them.
  void EndDraw();
  /// Gives or takes the turn. A draw held when the turn goes is put down: its
  /// release would be refused, and the circles and preview would linger.
  void SetMyRound(bool mine);

  /// The slow and freeze count-down.
  void Update() override;
  /// The pointer, after the engine's own per-frame step.
  void LateUpdate() override;

 private:
  void KeyboardAim(float step);
  void ShowEffect(const std::string& path);
  bool CirclesShown() const;
  /// The battle HUD, for the draw's gauge; null in a scene without one.
  GamePanel* AimHud();
  Handle<GamePanel> aimHud_;

  /// Counts each last arrow loosed and each refill: the out-of-arrows report is
  /// dropped unless it is still the latest when it falls due.
  int outOfArrows_ = 0;
};

}  // namespace qv::game
