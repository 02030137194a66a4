#pragma once
// AppleBattle: the apple mode. A target stands with an apple on its head and the hero
// must shoot it off. Each apple (or head) hit scores a point; the pair is then
// replaced by a new one standing further apart, up to a fixed width. Three arrows in
// the scenery, or a target killed by body hits, end the game; the apples pay two coins
// each and the apple result screen shows apples and coins.
//
// Misses count on across pairs. The game ends once: a pair still arriving at the end
// is placed and stays, but neither it nor a later miss or kill reopens the game.

#include <vector>

#include <glm/vec3.hpp>

#include "game/battle/battle.h"

namespace qv::game {

class AppleBattle : public Battle {
  QV_COMPONENT(AppleBattle)

 public:
  /// Shown as "∞".
  static constexpr int kArrows = 2147483647;
  static constexpr int kCoinsPerApple = 2;
  /// The game ends at the miss that takes dropTimes above this.
  static constexpr int kMissesAllowed = 2;
  /// A hit pair goes this long after the hit, and the next comes a little later.
  static constexpr float kRemoveDelay = 1.8f;
  static constexpr float kNextPairDelay = 2.0f;
  static constexpr float kResultDelay = 2.0f;
  /// From this score on the pair stands at the field's ends at random heights.
  static constexpr int kWidestScore = 6;
  static constexpr float kGroundY = -2.53f;
  static constexpr float kHighestY = 4.0f;

  /// Arrows that struck scenery so far in this game.
  int dropTimes = 0;

  void Init() override;
  void NextHero(bool bRelive) override;
  /// Places a target of the apple table's first row, in its apple pose.
  void NextEnemy() override;
  void OnHitApple(Ragdoll* enemy) override;
  void OnHitFloor() override;
  void OnEnemyDie(EnemyRagdoll* enemy) override;

  /// Ends the game (only the first call): coins, best apples, save, the result screen.
  void GameOver();
  glm::vec3 NextHeroPoint() const;
  glm::vec3 NextEnemyPoint() const;

  /// Keeps the game over once ended: a hero placed after the end clears the flag.
  void Update() override;

 private:
  bool ended_ = false;
  /// Targets that have scored already: a second arrow into the same burst apple or
  /// fallen head must not bring a second new pair.
  std::vector<Handle<Ragdoll>> scored_;
};

}  // namespace qv::game
