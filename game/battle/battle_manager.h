#pragma once
// BattleManager: the battle scene's singleton. It reads the chosen mode from
// the profile, attaches that mode's controller (a Battle) to its own object and
// starts it; fighters and arrows never hold the running battle, they report to
// BattleManager::Instance(), which forwards every event to the controller. It
// also offers the revive and resupply entry points of the result screens, and
// saves the profile when the scene is left.
//
// The mode controllers are found by their registered type names ("LevelBattle",
// "EndlessBattle", "PVPBattle", "HunterBattle", "AppleBattle"). A Battle already
// on the manager's object when the scene starts is used instead (test scenes).

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "game/data/battle_mode.h"

namespace qv::game {

class Battle;
class HeroRagdoll;
class EnemyRagdoll;
class Ragdoll;

class BattleManager : public Component {
  QV_COMPONENT(BattleManager)

 public:
  /// The live manager, or null outside a battle scene.
  static BattleManager* Instance();
  /// The registered controller type of a mode; null for an unknown value.
  static const char* BattleTypeName(BattleMode mode);

  BattleMode mode = BattleMode::LEVEL;
  /// The attached controller (empty when the mode had none).
  Handle<Battle> battle;
  /// A revive has already been granted in this battle by sharing.
  bool IsRelive = false;
  /// The scene's block.
  Handle<Transform> BlockTFM;

  // Read-only views of the battle; "none", false or 0 without one.
  game::HeroRagdoll* HeroRagdoll() const;
  Transform* HeroTFM() const;
  bool gameOver() const;
  int score() const;
  int coins() const;

  // Forwards to the battle; each does nothing without one.
  void OnHeroDie();
  void OnNetPlayerDie();
  void OnEnemyDie(EnemyRagdoll* enemy);
  void OnHitApple(Ragdoll* enemy);
  void OnHitFloor();
  void OnHitBird();
  /// Only while the battle is not over.
  void OnHeroNoArrow();
  void Relive();
  void Supply();

  void Reflect(Reflector& r) override;
  /// A newer manager replaces an older one.
  void Awake() override;
  /// Attaches and starts the mode's controller.
  void Start() override;
  /// Leaving the scene saves the profile.
  void OnDestroy() override;
};

}  // namespace qv::game
