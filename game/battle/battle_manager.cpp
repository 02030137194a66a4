/*
 * Connects the battle scene to the controller of the chosen mode. Awake claims the single
 * gInstance slot; Start finds or creates the Battle, stores it in battle and runs its Init. From
 * then on events and queries look the controller up through that handle, so before Start, or once
 * the controller has gone, they do nothing or return null, false or 0. OnDestroy gives up the slot
 * and saves the profile and the rank.
 */
#include "game/battle/battle_manager.h"

#include <memory>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/resources.h"
#include "engine/physics/physics2d.h"
#include "game/battle/battle.h"
#include "game/combat/combat_links.h"
#include "game/combat/hero_ragdoll.h"
#include "game/data/user_data.h"

namespace qv::game {

QV_REGISTER_COMPONENT(BattleManager)

namespace {
BattleManager* gInstance = nullptr;
}  // namespace

BattleManager* BattleManager::Instance() { return gInstance; }

const char* BattleManager::BattleTypeName(BattleMode mode) {
  switch (mode) {
    case BattleMode::LEVEL: return "LevelBattle";
    case BattleMode::ENDLESS: return "EndlessBattle";
    case BattleMode::PVP: return "PVPBattle";
    case BattleMode::HUNTER: return "HunterBattle";
    case BattleMode::APPLE: return "AppleBattle";
  }
  return nullptr;
}

void BattleManager::Reflect(Reflector& r) { r.Field("BlockTFM", BlockTFM); }

void BattleManager::Awake() {
  // The game's collision matrix: arrows against the sides, stuck arrows, dying fighters.
  if (auto file = Resources::Resolve("physics", {".json"})) Physics2D::LoadLayerMatrix(*file);
  if (gInstance && gInstance != this) {
    BattleManager* older = gInstance;
    // Its controller goes with it: events now reach this manager's.
    if (Battle* b = older->battle.Get()) Destroy(b);
    Destroy(older);
  }
  gInstance = this;
}

void BattleManager::Start() {
  mode = UserData::Instance().mode;
  Battle* b = GetComponent<Battle>();
  if (!b) {
    const char* type = BattleTypeName(mode);
    if (!type) {
      QV_LOG_ERROR("No such battle mode = " << int(mode));
      return;
    }
    // made owns the component until AttachComponent takes it over, so the early return frees one
    // of the wrong type and nothing is attached. The check also covers a null result, since
    // dynamic_cast of null gives null, and it makes the static_cast below valid.
    std::unique_ptr<Component> made = ComponentRegistry::Create(type);
    if (!dynamic_cast<Battle*>(made.get())) {
      QV_LOG_ERROR("battle mode " << int(mode) << ": no controller " << type << " in this build");
      return;
    }
    b = static_cast<Battle*>(gameObject()->AttachComponent(std::move(made)));
  }
  // The order matters: Init may already use BlockTFM, as EndlessBattle does to move the block
  // away, and views such as gameOver() answer for this battle only once the handle is set.
  battle = b;
  b->BlockTFM = BlockTFM;
  b->Init();
  SendToGamePanel("ChangeCoinsShow");
}

void BattleManager::OnDestroy() {
  // A manager replaced in Awake is destroyed after the newer one has taken the slot, so it must
  // leave gInstance alone.
  if (gInstance == this) gInstance = nullptr;
  UserData::Instance().SaveData();
  UserData::Instance().SaveRank();
}

game::HeroRagdoll* BattleManager::HeroRagdoll() const {
  Battle* b = battle.Get();
  return b ? b->HeroRagdoll.Get() : nullptr;
}

Transform* BattleManager::HeroTFM() const {
  Battle* b = battle.Get();
  return b ? b->HeroTFM() : nullptr;
}

bool BattleManager::gameOver() const {
  Battle* b = battle.Get();
  return b && b->gameOver;
}

int BattleManager::score() const {
  Battle* b = battle.Get();
  return b ? b->score : 0;
}

int BattleManager::coins() const {
  Battle* b = battle.Get();
  return b ? b->coins : 0;
}

void BattleManager::OnHeroDie() {
  if (Battle* b = battle.Get()) b->OnHeroDie();
}
void BattleManager::OnNetPlayerDie() {
  if (Battle* b = battle.Get()) b->OnNetPlayerDie();
}
void BattleManager::OnEnemyDie(EnemyRagdoll* enemy) {
  if (Battle* b = battle.Get()) b->OnEnemyDie(enemy);
}
void BattleManager::OnHitApple(Ragdoll* enemy) {
  if (Battle* b = battle.Get()) b->OnHitApple(enemy);
}
void BattleManager::OnHitFloor() {
  if (Battle* b = battle.Get()) b->OnHitFloor();
}
void BattleManager::OnHitBird() {
  if (Battle* b = battle.Get()) b->OnHitBird();
}
void BattleManager::OnHeroNoArrow() {
  if (Battle* b = battle.Get(); b && !b->gameOver) b->OnHeroNoArrow();
}
void BattleManager::Relive() {
  if (Battle* b = battle.Get()) b->Relive();
}
void BattleManager::Supply() {
  if (Battle* b = battle.Get()) b->Supply();
}

}  // namespace qv::game
