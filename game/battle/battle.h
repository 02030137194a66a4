#pragma once
// Battle: the controller base of a battle mode, on the battle manager's object.
// A mode's controller places the hero and the enemies, keeps score, coins and
// the game-over flag, and reacts to what fighters and arrows report through
// BattleManager. The base does nothing in its twelve virtual operations but
// ZonePoint; it holds the placement every single-player mode shares.

#include <functional>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "game/data/base_row.h"

namespace qv::game {

class HeroRagdoll;
class EnemyRagdoll;
class Ragdoll;

class Battle : public Component {
  QV_COMPONENT(Battle)

 public:
  /// The current hero.
  Handle<game::HeroRagdoll> HeroRagdoll;
  /// Enemies placed and not yet removed.
  std::vector<Handle<EnemyRagdoll>> EnemyList;
  /// The scene's block; given by the manager before Init.
  Handle<Transform> BlockTFM;
  /// The battle has ended (or is between ending and a revive).
  bool gameOver = false;
  int score = 0;
  int coins = 0;

  /// The hero's own transform, or null without a hero.
  Transform* HeroTFM() const;

  // The virtual operations, in their slot order.
  virtual void Init() {}
  virtual void NextHero(bool bRelive) { (void)bRelive; }
  virtual void NextEnemy() {}
  virtual void Supply() {}
  virtual void OnHeroDie() {}
  virtual void OnNetPlayerDie() {}
  virtual void OnEnemyDie(EnemyRagdoll* enemy) { (void)enemy; }
  virtual void OnHeroNoArrow() {}
  virtual void OnHitApple(Ragdoll* enemy) { (void)enemy; }
  virtual void OnHitFloor() {}
  virtual void OnHitBird() {}
  /// A random point of the zone, clamped into x [−13, 13] and y [−6, 6], at least
  /// kZoneSpacing from every enemy on the field. After kZoneAttempts failures, the
  /// point of the zone farthest from its nearest enemy (a sweep of the zone), so two
  /// fighters never stand in one spot while the zone has room.
  virtual glm::vec3 ZonePoint(const Rect& rect);

  static constexpr int kZoneAttempts = 5;
  static constexpr float kZoneSpacing = 3.0f;
  static constexpr int kZoneSweep = 9;  // points a side of the fallback sweep
  /// The old hero's platform goes this long after a revive was asked for.
  static constexpr float kReliveRemoveDelay = 0.2f;

  /// Removes the hero's platform kReliveRemoveDelay later and places a new hero
  /// with the revive effect; the enemies stay.
  void Relive();

 protected:
  /// The shared hero placement: loads the PrefabPlatform of UserData.heroId and,
  /// when it arrives, makes the hero (arrow UserData.arrowId, its row), Appear,
  /// the revive effect when `bRelive`, `arrowNum` arrows at `position()`, the
  /// HUD's count, one more aiming line, and gameOver cleared.
  void PlaceHero(bool bRelive, int arrowNum, std::function<glm::vec3()> position);
  /// The shared enemy placement: loads the enemy row's Prefab and, when it
  /// arrives, places it at `position()` (drawn then), sets its arrow and row,
  /// Appear, `afterAppear` (may be empty), and adds it to EnemyList. An enemy that
  /// cannot be placed — no row, no asset file, a prefab that does not make one — is
  /// logged and reported through `failed` (may be empty), so a battle counting its
  /// arrivals can count it out.
  void PlaceEnemy(int enemyId, std::function<glm::vec3()> position,
                  std::function<void(EnemyRagdoll*)> afterAppear = {},
                  std::function<void()> failed = {});
};

}  // namespace qv::game
