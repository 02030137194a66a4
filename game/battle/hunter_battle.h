#pragma once
// HunterBattle: the hunter mode, a one-minute shooting gallery. Birds cross the sky,
// one more every second, and the hero, with unlimited arrows, scores a point per bird
// hit. There are no enemy fighters. When the count-down reaches 0 the birds hit are
// paid one coin each and the hunter result screen shows birds and coins.
//
// The count-down and the birds' flights run on game time, so a pause stops both; the
// first bird's delay ignores the time scale, as every spawn does.

#include <glm/vec3.hpp>

#include "engine/core/routine.h"
#include "game/battle/battle.h"

namespace qv::game {

class HunterBattle : public Battle {
  QV_COMPONENT(HunterBattle)

 public:
  /// The count-down starts here, kStartDelay seconds after the start.
  static constexpr int kSeconds = 60;
  static constexpr float kStartDelay = 2.0f;
  /// Shown as "∞".
  static constexpr int kArrows = 2147483647;
  /// The minute is up: the count is paid and final (the hero may still shoot).
  bool timeUp = false;
  /// Birds start at x = ±kBirdX and fly to the other side.
  static constexpr float kBirdX = 17.0f;
  static constexpr float kBirdScale = 2.0f;

  void Init() override;
  void NextHero(bool bRelive) override;
  /// Sends one bird of the hunter table's first row across the sky.
  void NextEnemy() override;
  void OnHitBird() override;

  /// The count-down: a bird and a HUD tick each second of game time, the payout at 0.
  Routine DOTimer();

  /// Where a bird flies and how long it takes, as NextEnemy draws it.
  struct Flight {
    glm::vec3 from;
    glm::vec3 to;
    int seconds;
  };
  static Flight DrawFlight();

 private:
  void TimeUp();
};

}  // namespace qv::game
