/*
 * Runs a level as a chain of delayed calls over one queue of enemy ids. Init reads the row, places
 * the hero and fills the queue; NextEnemy takes one id per call and schedules the next, and a kill
 * that does not win schedules one too. A kill and a failed arrival both lead to WinIfCleared,
 * which pays and saves at once and leaves only the result screen for later. gameOver is shared by
 * the win and both ways of losing, and Supply clears it so play can go on.
 */
#include "game/battle/level_battle.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/tween.h"
#include "game/battle/game_panel.h"
#include "game/combat/enemy_ragdoll.h"
#include "game/combat/hero_ragdoll.h"
#include "game/data/table_manager.h"
#include "game/data/user_data.h"
#include "game/screens/level_end_panel.h"
#include "game/screens/ui_battle.h"

namespace qv::game {

QV_REGISTER_COMPONENT(LevelBattle)

namespace {

GamePanel* Hud() {
  UIBattle* battleUi = UIBattle::Instance();
  return battleUi ? battleUi->gamePanel.Get() : nullptr;
}

LevelEndPanel* ResultScreen() {
  UIBattle* battleUi = UIBattle::Instance();
  return battleUi ? battleUi->levelEndPanel.Get() : nullptr;
}

}  // namespace

// Without a row, levRow stays null and nothing is placed or scheduled; the methods that need the
// row test it first.
void LevelBattle::Init() {
  Table<LevelRow>* table = TableManager::Instance().LevelTable();
  levCount = table ? table->RowCount() : 0;
  levRow = table ? table->GetRow(UserData::Instance().levelId) : nullptr;
  if (!levRow) {
    QV_LOG_ERROR("LevelBattle: no level " << UserData::Instance().levelId << " to play");
    return;
  }
  NextHero(false);
  if (Transform* block = BlockTFM.Get()) {
    block->SetPosition({levRow->BlockPos.x, levRow->BlockPos.y, 0.0f});
    block->SetLocalScale({levRow->BlockScale.x, levRow->BlockScale.y, 1.0f});
  }
  EnemyList.clear();
  enemyQueue.clear();
  // An id without an enemy row could never be placed, so the level could never be
  // won: it is left out (the table logs the missing row).
  Table<EnemyRow>* enemies = TableManager::Instance().EnemyTable();
  for (int id : levRow->EnemyList)
    if (enemies && enemies->GetRow(id)) enemyQueue.push_back(id);
  Handle<LevelBattle> me = this;
  Tween::DelayedCall(kSpawnInterval, [me] {
    if (me) me->NextEnemy();
  }).IgnoreTimeScale();
  if (GamePanel* hud = Hud()) hud->ChangeCoinsShow();
}

void LevelBattle::NextHero(bool bRelive) {
  if (!levRow) return;
  if (bRelive) helped_ = true;
  // A handle, not `this`: if the battle is gone when the position is asked for, the callback gives
  // the origin instead of reading freed memory.
  Handle<LevelBattle> me = this;
  PlaceHero(bRelive, levRow->Arrows, [me] {
    LevelBattle* self = me.Get();
    return self ? self->ZonePoint(self->levRow->HeroZone) : glm::vec3(0.0f);
  });
}

void LevelBattle::NextEnemy() {
  // Enemies on their way count against the limit: with EnemyExists 3, two listed and one arriving,
  // this returns. It returns without rescheduling, so the chain rests here until a death restarts
  // it.
  if (!levRow || enemyQueue.empty() || int(EnemyList.size()) + arriving_ >= levRow->EnemyExists)
    return;
  int id = enemyQueue.front();
  enemyQueue.pop_front();
  Handle<LevelBattle> me = this;
  // Raised before PlaceEnemy, so the count is right even if a callback runs inside the call.
  ++arriving_;
  PlaceEnemy(
      id,
      [me] {
        LevelBattle* self = me.Get();
        return self ? self->ZonePoint(self->levRow->EnemyZone) : glm::vec3(0.0f);
      },
      [me](EnemyRagdoll*) {
        if (LevelBattle* self = me.Get()) self->arriving_ = std::max(0, self->arriving_ - 1);
      },
      [me] {
        // Counted out: left pending it would stop the spawns and the win for good.
        LevelBattle* self = me.Get();
        if (!self) return;
        self->arriving_ = std::max(0, self->arriving_ - 1);
        self->WinIfCleared();
      });
  Tween::DelayedCall(kSpawnInterval, [me] {
    if (me) me->NextEnemy();
  }).IgnoreTimeScale();
}

void LevelBattle::OnEnemyDie(EnemyRagdoll* enemy) {
  if (!levRow || !enemy) return;
  if (enemy->Data) score += enemy->Data->Score;
  // Delisted before the next spawn is scheduled, since a dead enemy still listed would hold a
  // place under EnemyExists.
  std::erase_if(EnemyList, [enemy](const Handle<EnemyRagdoll>& h) { return h.Get() == enemy; });

  if (!WinIfCleared()) {
    enemy->IgnorePhysics();
    if (Transform* platform = enemy->transform()->parent())
      Destroy(platform->gameObject(), kCorpseRemoveDelay);
    Handle<LevelBattle> me = this;
    Tween::DelayedCall(kSpawnInterval, [me] {
      if (me) me->NextEnemy();
    }).IgnoreTimeScale();
  }
  if (GamePanel* hud = Hud()) {
    // After the credit: the counter behind the result screen shows the new balance.
    hud->SetCoins();
    hud->ChangeCoinsShow();
  }
}

// Of 100 health, 67 gives 201 / 100 = 2 thirds and three stars, or two if helped; 50 gives 1 and
// two stars; 33 gives 99 / 100 = 0 and one star.
int LevelBattle::Stars(int health, int maxHealth, bool helped) {
  if (maxHealth <= 0) return 1;
  // Whole-number thirds, so 2 of 3 health is exactly two thirds.
  const int thirds = std::max(health, 0) * 3 / maxHealth;
  if (thirds >= 2 && !helped) return 3;
  return thirds >= 1 ? 2 : 1;
}

bool LevelBattle::WinIfCleared() {
  // Won once nothing is left to come — in the queue or on its way in — and every
  // enemy still listed is dead.
  if (won_) return true;
  if (!levRow || !enemyQueue.empty() || arriving_ != 0) return false;
  // Assumed over, then taken back by any listed enemy still alive; a handle whose enemy is gone
  // does not block the win.
  gameOver = true;
  for (const Handle<EnemyRagdoll>& h : EnemyList)
    if (EnemyRagdoll* e = h.Get(); e && !e->IsDead) gameOver = false;
  if (!gameOver) return false;
  // Set before the payout, so later calls return early and the level pays once.
  won_ = true;
  UserData& user = UserData::Instance();
  // With maxLevel 5, winning level 5 pays Coins and raises maxLevel to 6, while winning level 4
  // pays NextCoins.
  if (levRow->Id >= user.maxLevel) {
    coins = levRow->Coins;
    user.maxLevel += 1;
  } else {
    coins = levRow->NextCoins;
  }
  user.coins += coins;
  if (user.maxLevel > levCount) user.maxLevel = levCount;
  // The type needs its namespace because the member HeroRagdoll hides it here.
  const game::HeroRagdoll* hero = HeroRagdoll.Get();
  stars = hero ? Stars(hero->currentHealth, hero->maxHealth, helped_) : 1;
  UserData::RecordStars(levRow->Id, stars);
  user.SaveData();
  ShowSuccessLater();
  if (GamePanel* hud = Hud()) hud->SetCoins();
  return true;
}

void LevelBattle::ShowSuccessLater() {
  Handle<LevelBattle> me = this;
  Tween::DelayedCall(kResultDelay, [me] {
    LevelBattle* self = me.Get();
    if (!self) return;
    if (LevelEndPanel* screen = ResultScreen()) {
      screen->ShowSuccess(0, self->coins);
      screen->ShowStars(self->stars);
    }
  }).IgnoreTimeScale();
}

void LevelBattle::OnHeroDie() {
  // A death after the win, or reported twice, schedules no failure screen.
  if (gameOver) return;
  gameOver = true;
  Handle<LevelBattle> me = this;
  Tween::DelayedCall(kResultDelay, [me] {
    if (!me) return;
    if (LevelEndPanel* screen = ResultScreen()) screen->ShowFail(true);
  }).IgnoreTimeScale();
}

void LevelBattle::OnHeroNoArrow() {
  gameOver = true;
  if (LevelEndPanel* screen = ResultScreen()) screen->ShowFail(false);
}

// Clears gameOver so that a later death counts again, and gives up the third star. A living hero
// only gets the row's arrows; otherwise a hero is placed anew.
void LevelBattle::Supply() {
  gameOver = false;
  helped_ = true;
  game::HeroRagdoll* hero = HeroRagdoll.Get();
  if (hero && !hero->IsDead && levRow)
    hero->Supply(levRow->Arrows);
  else
    NextHero(false);
}

}  // namespace qv::game
