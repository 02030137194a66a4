/*
 * Runs the apple game as a chain of hits and delayed replacements. Init places a hero and
 * schedules a target; each scoring hit raises the score, retires both platforms and schedules the
 * next pair, whose distance follows from the score. Misses and a killed target lead to GameOver,
 * which pays out once. The private ended_ flag is the lasting record of the end, since placing a
 * hero clears gameOver, and Update sets that again from it.
 */
#include "game/battle/apple_battle.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/core/transform.h"
#include "engine/core/tween.h"
#include "game/combat/combat_links.h"
#include "game/combat/enemy_ragdoll.h"
#include "game/combat/hero_ragdoll.h"
#include "game/data/table_manager.h"
#include "game/data/user_data.h"
#include "game/screens/apple_end_panel.h"

namespace qv::game {

QV_REGISTER_COMPONENT(AppleBattle)

namespace {

// The fighter's platform instance goes, if fighter and platform still exist.
void RemovePlatformLater(Ragdoll* fighter, float delay) {
  if (!fighter || fighter->IsDestroyPending()) return;
  if (Transform* platform = fighter->transform()->parent()) Destroy(platform->gameObject(), delay);
}

}  // namespace

void AppleBattle::Init() {
  NextHero(false);
  if (Transform* block = BlockTFM.Get()) block->SetPosition({0, -100, 0});
  // The delayed call holds a handle, not a bare this, so it does nothing if the battle is gone
  // when it fires.
  Handle<AppleBattle> me = this;
  Tween::DelayedCall(kNextPairDelay,
                     [me] {
                       if (AppleBattle* battle = me.Get()) battle->NextEnemy();
                     })
      .IgnoreTimeScale()
      .SetTarget(this);
}

// Scores 0 to 5 step the hero from x -3 to -13 as the target mirrors it from 3 to 13, widening the
// gap from 6 to 26. From 6 on, x stays put and only the height varies.
glm::vec3 AppleBattle::NextHeroPoint() const {
  if (score < kWidestScore) return {-2.0f * float(score) - 3.0f, kGroundY, 0.0f};
  return {-13.0f, Random::Range(kGroundY, kHighestY), 0.0f};
}

glm::vec3 AppleBattle::NextEnemyPoint() const {
  if (score < kWidestScore) return {2.0f * float(score) + 3.0f, kGroundY, 0.0f};
  return {13.0f, Random::Range(kGroundY, kHighestY), 0.0f};
}

void AppleBattle::NextHero(bool bRelive) {
  Handle<AppleBattle> me = this;
  // The point is asked for when the prefab arrives, so it uses the score at that moment.
  PlaceHero(bRelive, kArrows, [me] { return me ? me->NextHeroPoint() : glm::vec3(0.0f); });
}

void AppleBattle::NextEnemy() {
  TableManager& tables = TableManager::Instance();
  const AppleRow* row = tables.AppleTable() ? tables.AppleTable()->FirstRow() : nullptr;
  if (!row || row->EnemyList.empty()) {
    QV_LOG_ERROR("the apple table has no targets");
    return;
  }
  // The upper bound is exclusive, so the index stays within the list, which was checked to be
  // non-empty.
  int id = row->EnemyList[size_t(Random::RangeIntExclusive(0, int(row->EnemyList.size())))];
  Handle<AppleBattle> me = this;
  PlaceEnemy(
      id, [me] { return me ? me->NextEnemyPoint() : glm::vec3(0.0f); },
      [](EnemyRagdoll* target) { target->PlayAni("IdleApple"); });
}

void AppleBattle::OnHitApple(Ragdoll* enemy) {
  // Once the game is over a late arrow changes nothing: the pair on the field stays.
  if (ended_) return;
  // A null enemy skips the duplicate check and still scores. Dead handles are dropped first to
  // keep the list short.
  if (enemy) {
    std::erase_if(scored_, [](const Handle<Ragdoll>& h) { return !h; });
    if (std::find(scored_.begin(), scored_.end(), Handle<Ragdoll>(enemy)) != scored_.end()) return;
    scored_.emplace_back(enemy);
  }
  score += 1;
  SendToGamePanel("SetApple", std::to_string(score));
  RemovePlatformLater(enemy, kRemoveDelay);
  // The platform is looked up now and only its destruction waits, so the hero placed later isn't
  // the one removed.
  RemovePlatformLater(HeroRagdoll.Get(), kRemoveDelay);
  Handle<AppleBattle> me = this;
  Tween::DelayedCall(kNextPairDelay,
                     [me] {
                       AppleBattle* battle = me.Get();
                       if (!battle) return;
                       battle->NextHero(false);
                       battle->NextEnemy();
                     })
      .IgnoreTimeScale()
      .SetTarget(this);
}

void AppleBattle::OnHitFloor() {
  dropTimes += 1;
  SendToGamePanel("SetDropTimes", std::to_string(dropTimes));
  // Misses 1 and 2 pass; the third makes dropTimes exceed 2 and ends the game.
  if (dropTimes > kMissesAllowed) GameOver();
}

void AppleBattle::OnEnemyDie(EnemyRagdoll* enemy) {
  (void)enemy;
  GameOver();
}

void AppleBattle::GameOver() {
  // Either flag stops a second payout. The coins must be added and the best score raised before
  // SaveData, or the save would lack them; 7 apples pay 14 coins.
  if (ended_ || gameOver) return;
  ended_ = true;
  gameOver = true;
  coins = score * kCoinsPerApple;
  UserData& user = UserData::Instance();
  user.coins += coins;
  if (score > user.bestApple) user.bestApple = score;
  user.SaveData();
  SendToGamePanel("SetCoins");
  // The screen shows what was credited, whatever arrives in the 2 s before it.
  int apples = score, paid = coins;
  Handle<AppleBattle> me = this;
  Tween::DelayedCall(
      kResultDelay,
      [me, apples, paid] {
        if (!me) return;
        // The battle UI holds the screen hidden; it is found by its type, as the HUD is.
        if (auto* panel = dynamic_cast<AppleEndPanel*>(FindComponentByTypeName("AppleEndPanel")))
          panel->Show(apples, paid);
        else
          QV_LOG_WARN("apple game over with " << apples << " apples: no result screen to show");
      })
      .IgnoreTimeScale()
      .SetTarget(this);
}

void AppleBattle::Update() {
  if (ended_) gameOver = true;
}

}  // namespace qv::game
