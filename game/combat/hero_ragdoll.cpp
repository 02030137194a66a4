#include "game/combat/hero_ragdoll.h"

#include <cmath>
#include <string>

#include "engine/anim/animator.h"
#include "engine/audio/audio_clip.h"
#include "engine/core/input.h"
#include "engine/core/instantiate.h"
#include "engine/core/prefs.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/core/tween.h"
#include "engine/render/camera.h"
#include "engine/render/line_renderer.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/texture.h"
#include "engine/ui/event_system.h"
#include "game/battle/battle_manager.h"
#include "game/battle/game_panel.h"
#include "game/combat/combat_links.h"
#include "game/data/hero_row.h"

namespace qv::game {

QV_REGISTER_COMPONENT(HeroRagdoll)

namespace {
// The whole texture with its pivot at the lower-left corner: a circle sprite
// hangs from its position, so the line offsets find its centre.
std::shared_ptr<Sprite> CornerSprite(const char* path) {
  auto texture = Resources::Load<Texture>(path);
  if (!texture) {
    QV_LOG_ERROR("no texture " << path);
    return nullptr;
  }
  return Sprite::Create(texture, {0, 0, float(texture->width()), float(texture->height())}, {0, 0});
}

void ShowSprite(GameObject* go, const std::shared_ptr<Sprite>& sprite) {
  if (!go) return;
  if (auto* r = go->GetComponent<SpriteRenderer>()) r->sprite = sprite;
}
}  // namespace

void HeroRagdoll::Reflect(Reflector& r) {
  Ragdoll::Reflect(r);
  r.Field("arrowPath", arrowPath);
  r.Field("touchCircleBegin", touchCircleBegin);
  r.Field("touchCircleEnd", touchCircleEnd);
  r.Field("arrowNum", arrowNum);
  r.Field("IsMyRound", IsMyRound);
}

void HeroRagdoll::Appear() {
  Ragdoll::Appear();
  shou_sp1 = CornerSprite("Texture2D/1");
  shou_sp2 = CornerSprite("Texture2D/2");
  // Without a row the values already on the component stay in force.
  if (Data) {
    maxHealth = currentHealth = Data->Health;
    speedAiming = float(Data->AimingSpeed);
    headCrit = Data->HeadCrit;
    maxPower = Data->MaxPower;
  }
  // The arrow id is the file suffix: with the default path, id 3 loads "Texture2D/Arrow3".
  if (SpriteRenderer* nocked = arrowImg.Get())
    nocked->sprite = Resources::Load<Sprite>(arrowPath + std::to_string(arrowId));
  if (Transform* s = transform()->Find("body/Scarf")) scarf = s->GetComponent<Animator>();
  if (GameObject* end = touchCircleEnd.Get())
    touchesLineRenderer = end->GetComponent<LineRenderer>();
}

bool HeroRagdoll::TouchBegin(glm::vec2 point) {
  send_aiming_time = 0;
  if (!IsMyRound || !Ragdoll::TouchBegin(point)) return false;
  GameObject* begin = touchCircleBegin.Get();
  GameObject* end = touchCircleEnd.Get();
  if (begin && end) {
    begin->SetActive(true);
    end->SetActive(true);
  }
  PlayClip(Resources::Load<AudioClip>("AudioClip/bowDraw"), gameObject());
  return true;
}

bool HeroRagdoll::TouchMove(glm::vec2 point) {
  if (!IsMyRound) return false;
  return Ragdoll::TouchMove(point);
}

bool HeroRagdoll::TouchEnd(glm::vec2 point) {
  if (!IsMyRound || !Ragdoll::TouchEnd(point)) return false;
  if (GamePanel* hud = AimHud()) hud->HideAim();
  GameObject* begin = touchCircleBegin.Get();
  GameObject* end = touchCircleEnd.Get();
  if (begin && end) {
    begin->SetActive(false);
    end->SetActive(false);
  }
  return true;
}

// The circles double as the sign that a draw is on: TouchBegin shows them, TouchEnd and
// HideTouchCircle hide them, and Aiming does nothing in between draws. One missing circle counts
// as not shown.
bool HeroRagdoll::CirclesShown() const {
  GameObject* begin = touchCircleBegin.Get();
  GameObject* end = touchCircleEnd.Get();
  return begin && end && begin->activeSelf() && end->activeSelf();
}

void HeroRagdoll::Aiming() {
  // Without its circles a hero cannot draw.
  if (!IsMyRound || !CirclesShown()) return;
  RefreshTouchCircles();
  glm::vec2 drag = endPosition - startPosition;
  aimingRate = DrawStrength(drag);
  float a = ClampAim(side, DragAngle(drag));
  SetArmAngle(a);
  if (GamePanel* hud = AimHud()) {
    Transform* stand = transform()->parent();
    glm::vec3 at = stand ? stand->position() : transform()->position();
    // What the player reads: degrees above the horizon, whichever way the hero faces.
    const glm::vec2 d = NockDirection();
    const float elevation = ToAngle(std::atan2(d.y, std::abs(d.x)));
    if (Camera* cam = Camera::main()) hud->ShowAim(aimingRate, elevation, glm::vec2(cam->WorldToScreenPoint(at)));
  }
  if (onAiming && send_aiming_time == 0) onAiming(aimingRate, a);
  send_aiming_time += Time::deltaTime();
  if (send_aiming_time > kAimReportInterval) send_aiming_time = 0;
  Ragdoll::Aiming();
}

void HeroRagdoll::RefreshTouchCircles() {
  if (Prefs::GetInt("teach", 0) == 0) {
    // The first draw ever dismisses the teaching hint for good.
    Prefs::SetInt("teach", 1);
    SendToBattleUi("HideTeachPanel");
  }
  GameObject* begin = touchCircleBegin.Get();
  GameObject* end = touchCircleEnd.Get();
  LineRenderer* line = touchesLineRenderer.Get();
  if (!begin || !end || !line) return;
  ShowSprite(begin, shou_sp2);
  ShowSprite(end, shou_sp1);
  begin->transform()->SetPosition({startPosition, 0});
  end->transform()->SetPosition({endPosition, 0});
  // The circles hang from their lower-left corner (mirrored on the right): their centres.
  glm::vec2 o{side == SideEnum::LEFT ? 0.5f : -0.5f, 0.5f};
  // On the left side a start of (2, 1) puts the line's end at (2.5, 1.5); on the right side at
  // (1.5, 1.5).
  line->SetPositions({glm::vec3(startPosition + o, 0), glm::vec3(endPosition + o, 0)});
}

void HeroRagdoll::HideTouchCircle() {
  if (GamePanel* hud = AimHud()) hud->HideAim();
  GameObject* begin = touchCircleBegin.Get();
  GameObject* end = touchCircleEnd.Get();
  if (begin && end) {
    begin->SetActive(false);
    end->SetActive(false);
  }
  RefreshTouchCircles();
}

void HeroRagdoll::AddPhysArrow() {
  if (!IsMyRound || isSleeping) return;
  // Reported before the arrow count and the asset are checked, with the strength and angle the
  // draw ended on.
  if (onShot) onShot(aimingRate, aimAngle);

  // The pause between shots starts here, before the arrow is made, so it also follows a release
  // that looses nothing.
  isSleeping = true;
  Handle<HeroRagdoll> me = this;
  Tween::DelayedCall(sleepingTime, [me] {
    if (me) me->isSleeping = false;
  }).IgnoreTimeScale();

  if (arrowNum <= 0) return;
  GameObject* go = MakeArrow("HeroArrow");
  if (!go) return;  // the arrow asset has not arrived yet
  // Counted only once the arrow exists, so a failed creation costs the player nothing.
  arrowNum -= 1;
  SendToGamePanel("SetArrows", std::to_string(arrowNum));
  if (arrowNum == 0) {
    // Only for this hero while it is still out: a death with a revive, or a refill,
    // in the 4 s would otherwise end the next try with the old report.
    Handle<HeroRagdoll> me = this;
    // The timer keeps its own number: if the last arrow makes the counter 1 and Supply raises it
    // to 2, the timer still holds 1 and returns without reporting.
    const int report = ++outOfArrows_;
    Tween::DelayedCall(kNoArrowDelay, [me, report] {
      HeroRagdoll* hero = me.Get();
      if (!hero || hero->IsDead || hero->outOfArrows_ != report || hero->arrowNum > 0) return;
      if (BattleManager* manager = BattleManager::Instance()) manager->OnHeroNoArrow();
    }).IgnoreTimeScale();
  }

  LaunchAlongNock(go);
}

void HeroRagdoll::Die() {
  // Set before the battle is told, so code called from there already sees a dead hero, and a
  // pending out-of-arrows timer drops its report.
  IsDead = true;
  currentHealth = 0;
  if (BattleManager* manager = BattleManager::Instance()) manager->OnHeroDie();
  EndDraw();
  if (Animator* s = scarf.Get()) s->SetEnabled(false);
}

void HeroRagdoll::EndDraw() {
  // The release that would reset these is refused while dead or frozen.
  keyDrawing = false;
  aimingRate = 0;
  startPosition = endPosition = touchPoint = glm::vec2(0.0f);
  HideTouchCircle();
}

GamePanel* HeroRagdoll::AimHud() {
  // Looked up once: the draw asks every frame.
  if (!aimHud_) aimHud_ = dynamic_cast<GamePanel*>(FindComponentByTypeName("GamePanel"));
  return aimHud_.Get();
}

void HeroRagdoll::SetMyRound(bool mine) {
  const bool drawing = CirclesShown() || aimingRate > 0;
  IsMyRound = mine;
  if (mine || !drawing || IsDead) return;
  EndDraw();
  // Back from the drawn pose to standing.
  if (Animator* a = amtr.Get()) {
    a->ResetTrigger("aim");
    a->SetTrigger("reset");
  }
  if (aimingClip) aimingClip->SampleAnimation(gameObject(), 0.0f);
  if (Transform* arms = armTFM.Get()) arms->SetEulerAngles({0, 0, 0});
}

void HeroRagdoll::Supply(int arrows) {
  ++outOfArrows_;
  arrowNum = arrows;
  currentHealth = maxHealth;
  RefreshHealth();
  SendToGamePanel("SetArrows", std::to_string(arrowNum));
  ShowEffect("Prefab/SupplyEffect");
}

void HeroRagdoll::Relive() { ShowEffect("Prefab/ReliveEffect"); }

void HeroRagdoll::ShowEffect(const std::string& path) {
  Handle<HeroRagdoll> me = this;
  // The load may finish on a later frame, hence the handle. LoadAsset does not call back with a
  // null asset, so the prefab can be dereferenced without a test.
  LoadAsset<Prefab>(path, [me](std::shared_ptr<Prefab> p) {
    HeroRagdoll* hero = me.Get();
    if (!hero) return;
    GameObject* fx = Instantiate(*p, hero->transform());
    if (!fx) return;
    // The effect is a child of the hero; resetting its local transform centres it there whatever
    // pose the prefab was saved with.
    fx->transform()->SetLocalPosition({0, 0, 0});
    fx->transform()->SetLocalScale({1, 1, 1});
    fx->transform()->SetLocalRotation(glm::quat(1, 0, 0, 0));
    Destroy(fx, 3.0f);
  });
}

void HeroRagdoll::Update() {
  if (IsMyRound) CountDownEffect(Time::deltaTime(), 0.0f);
  // While the hero may draw, the arrow keys are its own, not the UI's focus keys.
  BattleManager* manager = BattleManager::Instance();
  bool drawing = manager && !manager->gameOver();
  if (drawing && IsMyRound && !IsDead && !isFrozen && Time::timeScale() > 0)
    if (ui::EventSystem* events = ui::EventSystem::current()) events->ClaimDirectionKeys();
}

void HeroRagdoll::LateUpdate() {
  if (IsDead || isFrozen || !IsMyRound) return;
  BattleManager* manager = BattleManager::Instance();
  if (!manager || manager->gameOver()) return;

  Animator* a = amtr.Get();
  if (a) a->SetEnabled(true);  // a freeze may have stopped it
  if (a && Input::GetKeyDown(KeyCode::Space)) a->SetTrigger("jump");
  if (a && Input::GetKeyDown(KeyCode::LeftControl)) a->SetTrigger("squat");

  glm::vec2 point = glm::vec2(WorldPositionOnPlane(Input::mousePosition(), 0));
  float step = speedAiming * (isSlowing ? 0.1f : 1.0f) * Time::deltaTime();
  bool pointer =
      Input::GetMouseButtonDown(0) || Input::GetMouseButton(0) || Input::GetMouseButtonUp(0);
  if (!pointer) {
    KeyboardAim(step);
    return;
  }
  if (keyDrawing) EndDraw();  // a finger takes over from the keys
  if (Input::GetMouseButtonDown(0)) TouchBegin(point);
  if (Input::GetMouseButton(0)) {
    touchPoint = point;
    endPosition = MoveTowards(endPosition, touchPoint, step);
    TouchMove(endPosition);
  }
  if (Input::GetMouseButtonUp(0)) {
    touchPoint = point;
    endPosition = MoveTowards(endPosition, touchPoint, step);
    TouchEnd(endPosition);
    startPosition = endPosition = touchPoint = glm::vec2(0.0f);
  }
}

void HeroRagdoll::KeyboardAim(float step) {
  KeyAim::Command c = KeyAim::Read(side);
  // A focused button takes Enter; aiming again hands the keys back to the hero.
  ui::EventSystem* events = ui::EventSystem::current();
  if (events && events->keyboardFocus()) {
    if (c.raise == 0 && c.draw == 0) return;
    events->SetKeyboardFocus(nullptr);
    c.loose = false;
  }
  if (!keyDrawing) {
    if (!c.any()) return;
    // The draw starts at the hero and heads for the last aim, so a repeated shot is two taps.
    keyAim.ResetRamp();
    keyDrawing = TouchBegin(glm::vec2(transform()->position()));
    if (!keyDrawing) return;
    c.loose = false;  // the press that starts a draw does not also loose it
  }
  keyAim.Update(c, Time::deltaTime(), side);
  touchPoint = startPosition + keyAim.Drag(side);
  endPosition = MoveTowards(endPosition, touchPoint, step);
  TouchMove(endPosition);
  if (!c.loose) return;
  keyDrawing = false;
  TouchEnd(endPosition);
  startPosition = endPosition = touchPoint = glm::vec2(0.0f);
}

}  // namespace qv::game
