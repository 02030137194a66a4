#pragma once
// GamePanel: the battle HUD. It shows the mode's title (the level's name in the
// campaign), the coins or the score, the arrows left, the level's reward banner,
// a rotating hint line and each mode's own counters: apples and misses, birds and
// the count-down, and the duel's side banners, turn banners, turn timer and the
// marker spinning over the player's own hero. It also holds the pause button.
//
// Battles and fighters push values in; the fighters reach it by SendMessage
// ("SetArrows" with the count as text, "ChangeCoinsShow"), so every operation that
// takes a value is registered under its own name in a text form too.

#include <array>
#include <string>

#include <glm/vec2.hpp>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/tween.h"
#include "game/data/battle_mode.h"

namespace qv {
template <class T>
class MessageTable;
namespace ui {
class Text;
class Image;
}  // namespace ui
}  // namespace qv

namespace qv::game {

class GamePanel : public Component {
  QV_COMPONENT(GamePanel)

 public:
  /// Seconds each hint stays (game time: the rotation stops in a pause).
  static constexpr float kHintSeconds = 5.0f;
  /// Degrees the own-hero marker turns each frame.
  static constexpr float kMarkerSpin = -3.0f;

  Handle<GameObject> appleView;
  Handle<GameObject> hunterView;
  Handle<GameObject> pvpView;
  Handle<GameObject> titleObject;
  Handle<GameObject> pauseButton;
  Handle<GameObject> matchLeft;
  Handle<GameObject> matchRight;
  Handle<ui::Text> titleText;
  Handle<ui::Text> scoreText;
  Handle<ui::Image> goldLogoImg;
  Handle<ui::Image> addscoreLogoImg;
  Handle<ui::Text> appleNumber;
  Handle<ui::Text> birdNumber;
  Handle<ui::Text> hunterCountDown;
  Handle<ui::Image> appleTag1;
  Handle<ui::Image> appleTag2;
  Handle<ui::Image> appleTag3;
  /// The level-reward banner.
  Handle<GameObject> Coins;
  Handle<ui::Text> tishiText;
  /// The hint the rotation showed last.
  int tishiIndex = 0;
  Handle<ui::Text> arrowsText;
  Handle<ui::Text> coinsText;
  /// The duel's turn timer; its parent is the timer group.
  Handle<ui::Text> roundTimer;
  /// Marker over the player's own hero in the duel (child "PvpView/self").
  Handle<ui::Image> selfIdenfity;
  Handle<ui::Image> imageMyRound;
  Handle<ui::Image> imageOtherRound;
  /// A short line across the top of the field (a head shot, the opponent leaving).
  Handle<ui::Text> calloutText;
  /// The draw's gauge under the hero: its plate, the fill and the strength and angle.
  Handle<GameObject> aimGauge;
  Handle<ui::Image> aimGaugeFill;
  Handle<ui::Text> aimGaugeText;
  /// The duel's own connection is being mended: a plate across the field.
  Handle<ui::Text> reconnectText;
  /// The opponent's connection is being mended: a line over the opponent.
  Handle<ui::Text> opponentAwayText;
  std::array<std::string, 4> tishi{
      "爆头可一击致命！",
      "合理调整角度力度，可提高命中率！",
      "弓箭用完别担心，自动购买补充！",
      "弓箭是抛物线轨迹，瞄准时可抬高点!",
  };
  /// Home position of the turn banners.
  glm::vec2 roundTextPos{0.0f};
  TweenHandle roundTweener;

  /// "∞" above 10000, else the number; red at 0 or below.
  void SetArrows(int num);
  /// The profile's coins, with the coin icon.
  void SetCoins();
  /// A score, with the score icon.
  void SetScore(int n);
  /// The title of the mode (the level's name in the campaign).
  void SetTitle();
  /// The level-reward banner: shown only in a campaign battle with its row.
  void ChangeCoinsShow();
  void SetApple(int n);
  /// Miss markers 1..3 on for n > 0, 1, 2.
  void SetDropTimes(int n);
  void SetBird(int n);
  void SetCountDown(int n);
  void ShowMatchLeft();
  void ShowMatchRight();
  void ShowMyRound();
  void ShowOtherRound();
  /// Shows the timer group at a screen position, 110 px above it.
  void MoveRoundTimer(glm::vec2 pos);
  /// Counts the turn timer down from t to 0 over t seconds, restarting any running one.
  void AutoRoundTimer(int t);
  void SetRoundTimer(int n);
  /// The gauge under the hero at `platform` (a screen point): `rate` of full strength
  /// and the arm at `angle` degrees.
  void ShowAim(float rate, float angle, glm::vec2 platform);
  void HideAim();
  /// Shows `text` in the call-out line for `seconds` of real time, replacing any shown.
  void ShowCallout(const std::string& text, float seconds);
  /// "重新连接中…" with the seconds the server still waits; a negative count hides it.
  void ShowReconnecting(int secondsLeft);
  /// The opponent's "reconnecting" line at a screen position, with the seconds left;
  /// a negative count hides it.
  void ShowOpponentAway(int secondsLeft, glm::vec2 pos);
  static std::string ReconnectingText(int secondsLeft);
  static std::string OpponentAwayText(int secondsLeft);
  /// Shows the next hint and schedules the one after.
  void Timer();
  void ButtonPause_Click();

  /// Hint `index` is true in `mode`: no head shots where there is no head to shoot
  /// (birds) or a head shot loses (the apple's bearer), no refill where arrows never run out.
  static bool HintHolds(size_t index, BattleMode mode);

  /// The title a mode shows when it is not the campaign; empty for LEVEL.
  static const char* ModeTitle(BattleMode mode);

  void Reflect(Reflector& r) override;
  static void RegisterMessages(MessageTable<GamePanel>& m);
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  void ShowMatch(GameObject* shown, GameObject* hidden, float fromX);
  void ShowRound(ui::Image* shown, ui::Image* hidden);
  void ScheduleHint();
  // SendMessage forms of the operations that take a number.
  void SetArrowsMessage(const std::string& n);
  void SetScoreMessage(const std::string& n);
  void SetAppleMessage(const std::string& n);
  void SetDropTimesMessage(const std::string& n);
  void SetBirdMessage(const std::string& n);
  void SetCountDownMessage(const std::string& n);
  void AutoRoundTimerMessage(const std::string& n);
  void SetRoundTimerMessage(const std::string& n);
  BattleMode mode_ = BattleMode::LEVEL;
  TweenHandle calloutTween_;
  float aimGaugeWidth_ = 0;
};

}  // namespace qv::game
