/*
 * Keeps the battle's HUD: Awake switches on the views of the current mode, Start fills the first
 * texts and starts the turning hints, and from then on the setters redraw whatever value they are
 * given. The setters can be called directly or by name through the message table, where numbers
 * come as text and pass through ParseCount. Banners, countdown and call-outs move on tweens that
 * hold Handles, so one that outlives its target does nothing. Awake and Start also record the
 * gauge's full width and the banner's resting place, which later animation depends on.
 */
#include "game/battle/game_panel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "engine/core/color.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/battle/battle_manager.h"
#include "game/battle/level_battle.h"
#include "game/data/table_manager.h"
#include "game/data/user_data.h"
#include "game/platform/sdk.h"
#include "game/screens/pause_panel.h"
#include "game/screens/screen_util.h"
#include "game/screens/ui_battle.h"

namespace qv::game {

QV_REGISTER_COMPONENT(GamePanel)

namespace {

// A widget that is not set is skipped, so a layout may leave out texts its mode does not use.
void SetText(const Handle<ui::Text>& text, const std::string& value) {
  if (ui::Text* t = text.Get()) t->text = value;
}

void EnableImage(const Handle<ui::Image>& image, bool on) {
  if (ui::Image* i = image.Get()) i->SetEnabled(on);
}

// Texts from SendMessage: a number that does not parse is logged and read as 0.
int ParseCount(const std::string& s, const char* what) {
  int value = 0;
  // The end check refuses trailing characters, so "12a" gives 0 and not 12. A leading space, a
  // plus sign or a number too large for int fails in from_chars itself.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) {
    QV_LOG_WARN("GamePanel." << what << ": '" << s << "' is not a number");
    return 0;
  }
  return value;
}

ui::RectTransform* RectOf(Component* c) {
  return c ? c->gameObject()->GetComponent<ui::RectTransform>() : nullptr;
}
ui::RectTransform* RectOf(GameObject* go) {
  return go ? go->GetComponent<ui::RectTransform>() : nullptr;
}

}  // namespace

void GamePanel::Reflect(Reflector& r) {
  r.Field("appleView", appleView);
  r.Field("hunterView", hunterView);
  r.Field("pvpView", pvpView);
  r.Field("titleObject", titleObject);
  r.Field("pauseButton", pauseButton);
  r.Field("matchLeft", matchLeft);
  r.Field("matchRight", matchRight);
  r.Field("titleText", titleText);
  r.Field("scoreText", scoreText);
  r.Field("goldLogoImg", goldLogoImg);
  r.Field("addscoreLogoImg", addscoreLogoImg);
  r.Field("appleNumber", appleNumber);
  r.Field("birdNumber", birdNumber);
  r.Field("hunterCountDown", hunterCountDown);
  r.Field("appleTag1", appleTag1);
  r.Field("appleTag2", appleTag2);
  r.Field("appleTag3", appleTag3);
  r.Field("Coins", Coins);
  r.Field("tishiText", tishiText);
  r.Field("arrowsText", arrowsText);
  r.Field("coinsText", coinsText);
  r.Field("roundTimer", roundTimer);
  r.Field("imageMyRound", imageMyRound);
  r.Field("imageOtherRound", imageOtherRound);
  r.Field("calloutText", calloutText);
  r.Field("aimGauge", aimGauge);
  r.Field("aimGaugeFill", aimGaugeFill);
  r.Field("aimGaugeText", aimGaugeText);
  r.Field("reconnectText", reconnectText);
  r.Field("opponentAwayText", opponentAwayText);
}

// Makes the panel's operations callable by name. Those that take a position, such as ShowAim and
// MoveRoundTimer, are not registered and need a direct call.
void GamePanel::RegisterMessages(MessageTable<GamePanel>& m) {
  // The operations without a value, as they are.
  m.Add("SetCoins", &GamePanel::SetCoins);
  m.Add("SetTitle", &GamePanel::SetTitle);
  m.Add("ChangeCoinsShow", &GamePanel::ChangeCoinsShow);
  m.Add("ShowMatchLeft", &GamePanel::ShowMatchLeft);
  m.Add("ShowMatchRight", &GamePanel::ShowMatchRight);
  m.Add("ShowMyRound", &GamePanel::ShowMyRound);
  m.Add("ShowOtherRound", &GamePanel::ShowOtherRound);
  m.Add("Timer", &GamePanel::Timer);
  m.Add("ButtonPause_Click", &GamePanel::ButtonPause_Click);
  // The ones with a number take it as text.
  m.Add("SetArrows", &GamePanel::SetArrowsMessage);
  m.Add("SetScore", &GamePanel::SetScoreMessage);
  m.Add("SetApple", &GamePanel::SetAppleMessage);
  m.Add("SetDropTimes", &GamePanel::SetDropTimesMessage);
  m.Add("SetBird", &GamePanel::SetBirdMessage);
  m.Add("SetCountDown", &GamePanel::SetCountDownMessage);
  m.Add("AutoRoundTimer", &GamePanel::AutoRoundTimerMessage);
  m.Add("SetRoundTimer", &GamePanel::SetRoundTimerMessage);
  m.Add("HideAim", &GamePanel::HideAim);
}

// The level mode has no fixed title, because SetTitle takes the level's own name from its row. The
// return after the switch covers a value outside the enum.
const char* GamePanel::ModeTitle(BattleMode mode) {
  switch (mode) {
    case BattleMode::LEVEL: return "";
    case BattleMode::ENDLESS: return "无尽模式";
    case BattleMode::PVP: return "玩家对战";
    case BattleMode::HUNTER: return "猎手模式";
    case BattleMode::APPLE: return "打靶模式";
  }
  return "";
}

void GamePanel::Awake() {
  // Kept for the panel's lifetime; Timer uses it to pick the hints.
  mode_ = UserData::Instance().mode;
  ShowObject(titleObject, mode_ != BattleMode::HUNTER && mode_ != BattleMode::APPLE);
  ShowObject(appleView, mode_ == BattleMode::APPLE);
  ShowObject(hunterView, mode_ == BattleMode::HUNTER);
  ShowObject(pvpView, mode_ == BattleMode::PVP);
  // Off from the first frame: neither side's turn has begun.
  EnableImage(imageMyRound, false);
  EnableImage(imageOtherRound, false);
  // The marker is looked up by its path in the hierarchy, not bound in Reflect, so renaming either
  // object leaves selfIdenfity empty and Update without a marker.
  if (Transform* self = transform()->Find("PvpView/self"))
    selfIdenfity = self->gameObject()->GetComponent<ui::Image>();
  ShowObject(matchLeft, false);
  ShowObject(matchRight, false);
  ShowObject(calloutText, false);
  ShowObject(aimGauge, false);
  // Measured before ShowAim first resizes the fill. ShowAim takes its share of this full width
  // each time; working from the current width would shrink the bar further with every call.
  if (ui::RectTransform* fill = RectOf(aimGaugeFill.Get())) aimGaugeWidth_ = fill->sizeDelta().x;
  // A negative count hides a notice, here and for the opponent's below.
  ShowReconnecting(-1);
  ShowOpponentAway(-1, {});
}

void GamePanel::Start() {
  // The banner's resting place, taken before ShowRound first moves it. Both sides' banners fly to
  // this one point.
  if (ui::RectTransform* rt = RectOf(imageMyRound.Get())) roundTextPos = rt->anchoredPosition();
  if (ui::Text* timer = roundTimer.Get())
    if (Transform* group = timer->transform()->parent()) group->gameObject()->SetActive(false);
  // SetCoins comes before SetTitle because they share scoreText: in the endless mode SetTitle ends
  // with SetScore(0), which must replace the coin total and its icon.
  SetCoins();
  SetTitle();
  ChangeCoinsShow();
  SetText(tishiText, tishi[3]);
  ScheduleHint();
}

void GamePanel::Update() {
  UIBattle* battleUi = UIBattle::Instance();
  ui::Image* marker = selfIdenfity.Get();
  // The ok flag works as a one-time request: the marker is placed over the hero once and the flag
  // cleared, so it does not follow the hero afterwards. Until the marker exists the flag stays set
  // and the request waits.
  if (battleUi && battleUi->ok && marker) {
    marker->SetEnabled(true);
    GameObject* hero = battleUi->hero.Get();
    marker->gameObject()->SetActive(hero != nullptr);
    if (Camera* cam = Camera::main(); cam && hero) {
      glm::vec3 screen = cam->WorldToScreenPoint(hero->transform()->position());
      marker->transform()->SetPosition({screen.x, screen.y, 0});
    }
    battleUi->ok = false;
  }
  // The step is taken once a frame, so the turning speed follows the frame rate.
  if (marker) marker->transform()->Rotate({0, 0, kMarkerSpin});
}

void GamePanel::SetArrows(int num) {
  ui::Text* t = arrowsText.Get();
  if (!t) return;
  // Modes with unlimited arrows pass 2147483647, which is above the limit and shows as the sign;
  // 10000 itself still shows as a number.
  t->text = num > 10000 ? "∞" : std::to_string(num);
  t->color = num <= 0 ? Color::Red() : Color::White();
}

// Coins and score share one text and swap the icon beside it, so whichever of SetCoins and
// SetScore ran last is what the player sees.
void GamePanel::SetCoins() {
  EnableImage(goldLogoImg, true);
  EnableImage(addscoreLogoImg, false);
  SetText(scoreText, std::to_string(UserData::Instance().coins));
}

void GamePanel::SetScore(int n) {
  EnableImage(goldLogoImg, false);
  EnableImage(addscoreLogoImg, true);
  SetText(scoreText, std::to_string(n));
}

void GamePanel::SetTitle() {
  BattleMode mode = UserData::Instance().mode;
  if (mode == BattleMode::LEVEL) {
    Table<LevelRow>* table = TableManager::Instance().LevelTable();
    const LevelRow* row = table ? table->GetRow(UserData::Instance().levelId) : nullptr;
    SetText(titleText, row ? row->Name : std::string());
    return;
  }
  SetText(titleText, ModeTitle(mode));
  if (mode == BattleMode::ENDLESS) SetScore(0);
}

void GamePanel::ChangeCoinsShow() {
  // Hidden first, so that each early return below leaves it hidden; it comes back only once a
  // level row is known.
  ShowObject(Coins, false);
  if (UserData::Instance().mode != BattleMode::LEVEL) return;
  BattleManager* manager = BattleManager::Instance();
  auto* level = manager ? dynamic_cast<LevelBattle*>(manager->battle.Get()) : nullptr;
  if (!level || !level->levRow) return;
  const LevelRow& row = *level->levRow;
  // A level below the highest reached pays its repeat reward: with maxLevel 5, level 3 shows
  // NextCoins while level 5 shows Coins.
  int value = row.Id < UserData::Instance().maxLevel ? row.NextCoins : row.Coins;
  ShowObject(Coins, true);
  SetText(coinsText, "本关奖励金币：" + std::to_string(value));
}

void GamePanel::SetApple(int n) { SetText(appleNumber, "x" + std::to_string(n)); }

// Lights one tag per miss, so 2 lights the first two. The third comes on at 3, the same miss that
// takes AppleBattle past its two allowed.
void GamePanel::SetDropTimes(int n) {
  EnableImage(appleTag1, n > 0);
  EnableImage(appleTag2, n > 1);
  EnableImage(appleTag3, n > 2);
}

void GamePanel::SetBird(int n) { SetText(birdNumber, "x" + std::to_string(n)); }

void GamePanel::SetCountDown(int n) { SetText(hunterCountDown, "倒计时：" + std::to_string(n)); }

void GamePanel::ShowMatchLeft() { ShowMatch(matchLeft.Get(), matchRight.Get(), -1920.0f); }

void GamePanel::ShowMatchRight() { ShowMatch(matchRight.Get(), matchLeft.Get(), 1920.0f); }

// The banner starts at fromX, bounces to x = 0 in half a second, and shrinks away between 1.5 and
// 1.7 s.
void GamePanel::ShowMatch(GameObject* shown, GameObject* hidden, float fromX) {
  if (hidden) hidden->SetActive(false);
  if (!shown) return;
  shown->SetActive(true);
  ui::RectTransform* rt = RectOf(shown);
  if (!rt) return;
  rt->SetAnchoredPosition({fromX, -340.0f});
  Handle<ui::RectTransform> h = rt;
  Tween::To([h] { return h ? h->anchoredPosition().x : 0.0f; },
            [h](float x) {
              if (h) h->SetAnchoredPosition({x, h->anchoredPosition().y});
            },
            0.0f, 0.5f)
      .Ease(Ease::OutBounce)
      .SetTarget(shown);
  // The previous showing left the scale at 0 with the object still active, so without this reset a
  // second one would be invisible.
  shown->transform()->SetLocalScale({1, 1, 1});
  Tween::Scale(shown->transform(), 0.0f, 0.2f).Delay(1.5f);
}

void GamePanel::ShowMyRound() { ShowRound(imageMyRound.Get(), imageOtherRound.Get()); }

void GamePanel::ShowOtherRound() { ShowRound(imageOtherRound.Get(), imageMyRound.Get()); }

// The banner appears at five times its size, holds for half a second, then shrinks and flies to
// roundTextPos together over the next half second. Both tweens need the same delay and length to
// land as one movement.
void GamePanel::ShowRound(ui::Image* shown, ui::Image* hidden) {
  if (hidden) hidden->SetEnabled(false);
  if (!shown) return;
  shown->SetEnabled(true);
  ui::RectTransform* rt = RectOf(shown);
  if (!rt) return;
  shown->transform()->SetLocalScale({5, 5, 1});
  rt->SetAnchoredPosition({0.0f, -400.0f});
  Tween::Scale(shown->transform(), 1.0f, 0.5f).Delay(0.5f);
  Handle<ui::RectTransform> h = rt;
  Tween::To([h] { return h ? h->anchoredPosition() : glm::vec2(0.0f); },
            [h](glm::vec2 p) {
              if (h) h->SetAnchoredPosition(p);
            },
            roundTextPos, 0.5f)
      .Delay(0.5f)
      .SetTarget(shown->gameObject());
}

// Puts the timer's whole group 110 above the given point, so y = 300 gives 410. The group is
// switched on here, since Start leaves it off.
void GamePanel::MoveRoundTimer(glm::vec2 pos) {
  ui::Text* timer = roundTimer.Get();
  Transform* group = timer ? timer->transform()->parent() : nullptr;
  if (!group) return;
  group->gameObject()->SetActive(true);
  // Lay the group out as it stands first: a move made before its first layout
  // since it was switched on would be overwritten by its anchors.
  if (auto* rt = group->gameObject()->GetComponent<ui::RectTransform>()) rt->SyncHierarchy();
  group->SetPosition({pos.x, pos.y + 110.0f, 0.0f});
}

void GamePanel::AutoRoundTimer(int t) {
  // The earlier countdown must stop first, or two tweens would write the same text in turn.
  roundTweener.Kill();
  ui::Text* timer = roundTimer.Get();
  if (timer)
    if (Transform* group = timer->transform()->parent()) group->gameObject()->SetActive(true);
  Handle<GamePanel> me = this;
  // Counts from t down to 0 in t seconds, so 15 takes 15 s. The easing has to be linear for each
  // number to last equally long. It runs on game time, so a pause holds the count.
  roundTweener = Tween::To([t] { return t; },
                           [me](int v) {
                             if (me) me->SetRoundTimer(v);
                           },
                           0, float(t))
                     .Ease(Ease::Linear)
                     .SetTarget(this);
}

void GamePanel::SetRoundTimer(int n) { SetText(roundTimer, std::to_string(n)); }

// Shows the draw strength and angle under the shooter's platform; it stays up until HideAim.
void GamePanel::ShowAim(float rate, float angle, glm::vec2 platform) {
  GameObject* gauge = aimGauge.Get();
  if (!gauge) return;
  gauge->SetActive(true);
  // Under the platform, where no fighter stands.
  gauge->transform()->SetPosition({platform.x, platform.y - 70.0f, 0.0f});
  // Clamped before all three uses, so a rate of 1.3 fills the bar exactly, turns it gold and reads
  // 100%.
  rate = std::clamp(rate, 0.0f, 1.0f);
  if (ui::RectTransform* fill = RectOf(aimGaugeFill.Get()))
    fill->SetSizeDelta({aimGaugeWidth_ * rate, fill->sizeDelta().y});
  if (ui::Image* fill = aimGaugeFill.Get())
    // Too weak to loose reads red, full strength gold.
    fill->color = rate < 0.2f ? Color(0.9f, 0.25f, 0.2f) : rate >= 1.0f ? Color(1.0f, 0.78f, 0.2f) : Color(0.45f, 0.85f, 0.35f);
  SetText(aimGaugeText, "力度 " + std::to_string(int(std::lround(rate * 100))) + "%  角度 " +
                            std::to_string(int(std::lround(angle))) + "°");
}

void GamePanel::HideAim() { ShowObject(aimGauge, false); }

void GamePanel::ShowCallout(const std::string& text, float seconds) {
  ui::Text* line = calloutText.Get();
  if (!line) return;
  // Plain text: a call-out may carry a name the server sent.
  line->supportRichText = false;
  line->text = text;
  line->gameObject()->SetActive(true);
  // Without this, the timer of an earlier call-out would hide the new one too soon: a 3 s line
  // replaced after 2 s would take its successor away 1 s later.
  calloutTween_.Kill();
  Handle<GamePanel> me = this;
  // Real time: a pause must not leave it standing over the pause dialog's return.
  calloutTween_ = Tween::DelayedCall(seconds, [me] {
                    if (GamePanel* hud = me.Get())
                      if (ui::Text* t = hud->calloutText.Get()) t->gameObject()->SetActive(false);
                  })
                      .IgnoreTimeScale()
                      .SetTarget(this);
}

std::string GamePanel::ReconnectingText(int secondsLeft) {
  return "重新连接中…（" + std::to_string(secondsLeft) + "秒）";
}

std::string GamePanel::OpponentAwayText(int secondsLeft) {
  return "对手重新连接中…（" + std::to_string(secondsLeft) + "秒）";
}

namespace {

// A notice's text stands on a plate, its parent; the plate is what shows and hides.
GameObject* PlateOf(ui::Text* line) {
  Transform* plate = line->transform()->parent();
  return plate ? plate->gameObject() : line->gameObject();
}

}  // namespace

// Zero seconds still shows the notice; only a negative count takes it down, and the old text is
// then left as it was.
void GamePanel::ShowReconnecting(int secondsLeft) {
  ui::Text* line = reconnectText.Get();
  if (!line) return;
  PlateOf(line)->SetActive(secondsLeft >= 0);
  if (secondsLeft >= 0) line->text = ReconnectingText(secondsLeft);
}

void GamePanel::ShowOpponentAway(int secondsLeft, glm::vec2 pos) {
  ui::Text* line = opponentAwayText.Get();
  if (!line) return;
  GameObject* plate = PlateOf(line);
  plate->SetActive(secondsLeft >= 0);
  // The position is not used when hiding, which is why Awake can pass an empty one.
  if (secondsLeft < 0) return;
  line->text = OpponentAwayText(secondsLeft);
  // Laid out first, as the timer group is: a move before the first layout would not hold.
  if (auto* rt = plate->GetComponent<ui::RectTransform>()) rt->SyncHierarchy();
  // Below the fighter: above it stand the timer and the turn banner.
  plate->transform()->SetPosition({pos.x, pos.y - 150.0f, 0.0f});
}

// These wrappers give ParseCount their operation's name for its warning. Text that does not parse
// is still applied as 0, so a bad arrow count shows a red 0.
void GamePanel::SetArrowsMessage(const std::string& n) { SetArrows(ParseCount(n, "SetArrows")); }
void GamePanel::SetScoreMessage(const std::string& n) { SetScore(ParseCount(n, "SetScore")); }
void GamePanel::SetAppleMessage(const std::string& n) { SetApple(ParseCount(n, "SetApple")); }
void GamePanel::SetDropTimesMessage(const std::string& n) {
  SetDropTimes(ParseCount(n, "SetDropTimes"));
}
void GamePanel::SetBirdMessage(const std::string& n) { SetBird(ParseCount(n, "SetBird")); }
void GamePanel::SetCountDownMessage(const std::string& n) {
  SetCountDown(ParseCount(n, "SetCountDown"));
}
void GamePanel::AutoRoundTimerMessage(const std::string& n) {
  AutoRoundTimer(ParseCount(n, "AutoRoundTimer"));
}
void GamePanel::SetRoundTimerMessage(const std::string& n) {
  SetRoundTimer(ParseCount(n, "SetRoundTimer"));
}

// The index is a position in tishi, so reordering the hints means changing these cases too. The
// last hint must stay on the default branch, or the loop in Timer could run forever in a mode
// where no hint holds.
bool GamePanel::HintHolds(size_t index, BattleMode mode) {
  switch (index) {
    case 0: return mode != BattleMode::APPLE && mode != BattleMode::HUNTER;
    case 2: return mode == BattleMode::LEVEL;
    default: return true;
  }
}

void GamePanel::Timer() {
  // The next hint that holds here; the last one holds everywhere, so this ends.
  do {
    // The remainder wraps from the last hint to the first. In the apple mode, index 1 moves to 2,
    // which holds only in levels, and so on to 3.
    tishiIndex = (tishiIndex + 1) % int(tishi.size());
  } while (!HintHolds(size_t(tishiIndex), mode_));
  SetText(tishiText, tishi[size_t(tishiIndex)]);
  // Each call books the next, so the single ScheduleHint in Start keeps the hints turning; every
  // further chain started would make them change more often.
  ScheduleHint();
}

void GamePanel::ScheduleHint() {
  Handle<GamePanel> me = this;
  // Game time on purpose: a pause holds the hint.
  Tween::DelayedCall(kHintSeconds, [me] {
    if (me) me->Timer();
  }).SetTarget(this);
}

void GamePanel::ButtonPause_Click() {
  // Stops game time, and with it the tweens that run on it, such as the hint and the round
  // countdown; a call-out's hiding runs in real time and goes on.
  Time::SetTimeScale(0);
  UIBattle* battleUi = UIBattle::Instance();
  if (battleUi) {
    // An open result screen stays under the dialog, to be there again on continue.
    battleUi->CloseDialogsKeepingResult();
    ShowObject(battleUi->pausePanel, true);
  }
  PlayClickSound();
  SDK::PauseGame();
}

}  // namespace qv::game
