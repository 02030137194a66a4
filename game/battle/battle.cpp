/*
 * Places heroes and enemies for the battle modes and picks free spots for them. PlaceHero and
 * PlaceEnemy look up a table row, load its prefab and finish in a callback, so the fighter may not
 * exist yet when they return. Both callbacks hold the battle by handle and stop if it's gone. The
 * position is passed as a function and evaluated on arrival, when HeroRagdoll and EnemyList show
 * the current field. Modes supply the point and arrow count through NextHero, which Relive also
 * uses.
 */
#include "game/battle/battle.h"

#include <algorithm>
#include <limits>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/game_object.h"
#include "engine/core/instantiate.h"
#include "engine/core/data_file.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/core/resources.h"
#include "game/combat/combat_links.h"
#include "game/combat/enemy_ragdoll.h"
#include "game/combat/hero_ragdoll.h"
#include "game/data/table_manager.h"
#include "game/data/user_data.h"

namespace qv::game {

QV_REGISTER_COMPONENT(Battle)

Transform* Battle::HeroTFM() const {
  game::HeroRagdoll* hero = HeroRagdoll.Get();
  return hero ? hero->RagdollTFM.Get() : nullptr;
}

// Tries random points first and accepts the first one far enough from every living enemy. If none
// qualifies, it walks a grid over the zone and returns the point with the largest gap, so it gives
// an answer even in a crowded zone.
glm::vec3 Battle::ZonePoint(const Rect& rect) {
  auto clampToField = [](float x, float y) {
    // Clamping comes before the distance check, so the gap is measured at the spot really used: x
    // 15 becomes 13.
    return glm::vec3{std::clamp(x, -13.0f, 13.0f), std::clamp(y, -6.0f, 6.0f), 0.0f};
  };
  auto nearestEnemy = [this](const glm::vec3& point) {
    // With no living enemies the distance stays infinite and the first random point is accepted.
    float nearest = std::numeric_limits<float>::infinity();
    for (const auto& h : EnemyList)
      if (EnemyRagdoll* e = h.Get()) nearest = std::min(nearest, glm::distance(e->transform()->position(), point));
    return nearest;
  };
  for (int attempt = 0; attempt < kZoneAttempts; ++attempt) {
    float x = Random::Range(rect.x, rect.x + rect.width);
    float y = Random::Range(rect.y, rect.y + rect.height);
    glm::vec3 point = clampToField(x, y);
    if (nearestEnemy(point) >= kZoneSpacing) return point;
  }
  // Five misses used to take the fifth point wherever it fell, which could be right on
  // an enemy in a crowded zone. Sweep the zone instead and stand as far off as it allows.
  glm::vec3 best = clampToField(rect.x, rect.y);
  // Any real distance beats -1, so the first grid point replaces the initial value; on equal gaps
  // the earlier point stays.
  float bestGap = -1.0f;
  for (int i = 0; i < kZoneSweep; ++i)
    for (int j = 0; j < kZoneSweep; ++j) {
      // Dividing by one less than the count puts points on both edges: 5 steps would give 0, 0.25,
      // 0.5, 0.75 and 1.
      float fx = float(i) / float(kZoneSweep - 1), fy = float(j) / float(kZoneSweep - 1);
      glm::vec3 point = clampToField(rect.x + fx * rect.width, rect.y + fy * rect.height);
      float gap = nearestEnemy(point);
      if (gap > bestGap) {
        best = point;
        bestGap = gap;
      }
    }
  return best;
}

// The old platform is only scheduled to go, so it can overlap with its replacement. Its parent is
// read before NextHero can change HeroRagdoll.
void Battle::Relive() {
  if (game::HeroRagdoll* hero = HeroRagdoll.Get())
    if (Transform* platform = hero->transform()->parent())
      Destroy(platform->gameObject(), kReliveRemoveDelay);
  NextHero(true);
}

void Battle::PlaceHero(bool bRelive, int arrowNum, std::function<glm::vec3()> position) {
  Table<HeroRow>* table = TableManager::Instance().HeroTable();
  const HeroRow* row = table ? table->GetRow(UserData::Instance().heroId) : nullptr;
  if (!row) {
    QV_LOG_ERROR("no hero row " << UserData::Instance().heroId << " to place");
    return;
  }
  Handle<Battle> me = this;
  // The callback keeps a raw pointer to the row, so the hero table must stay loaded and unmoved
  // until the prefab arrives.
  LoadAsset<Prefab>(row->PrefabPlatform,
                    [me, row, bRelive, arrowNum, position](std::shared_ptr<Prefab> prefab) {
                      Battle* battle = me.Get();
                      if (!battle) return;
                      GameObject* platform = Instantiate(*prefab);
                      if (!platform) return;
                      auto* hero = platform->GetComponentInChildren<game::HeroRagdoll>(true);
                      if (!hero) {
                        QV_LOG_ERROR(row->PrefabPlatform << " has no HeroRagdoll");
                        Destroy(platform);
                        return;
                      }
                      battle->HeroRagdoll = hero;
                      // The arrow and row are set before Appear so they're in place when it runs.
                      // The arrow count comes after Appear and Relive, so the requested number is
                      // the one that stands.
                      hero->arrowId = UserData::Instance().arrowId;
                      hero->Data = row;
                      hero->Appear();
                      if (bRelive) hero->Relive();
                      hero->arrowNum = arrowNum;
                      platform->transform()->SetPosition(position ? position() : glm::vec3(0.0f));
                      SendToGamePanel("SetArrows", std::to_string(arrowNum));
                      if (auto line = Resources::Load<Prefab>("Prefab/AimingLine"))
                        Instantiate(*line);
                      else
                        QV_LOG_ERROR("no Prefab/AimingLine");
                      // The game reopens only once a hero has really been placed; the early
                      // returns above leave gameOver as it was.
                      battle->gameOver = false;
                    });
}

void Battle::PlaceEnemy(int enemyId, std::function<glm::vec3()> position,
                        std::function<void(EnemyRagdoll*)> afterAppear,
                        std::function<void()> failed) {
  // The load callback copies this helper, so a failure can be reported after PlaceEnemy has
  // returned. It covers each failure except the battle itself having gone, which ends silently.
  auto fail = [enemyId, failed](const std::string& why) {
    QV_LOG_ERROR("enemy " << enemyId << " cannot be placed: " << why);
    if (failed) failed();
  };
  Table<EnemyRow>* table = TableManager::Instance().EnemyTable();
  const EnemyRow* row = table ? table->GetRow(enemyId) : nullptr;
  if (!row) return fail("no enemy row");
  // The loader calls nothing back for a missing asset, which would leave the arrival
  // pending for good; a missing file is known now.
  if (!Resources::Resolve(row->Prefab, {DataFile::kPrefabExtension}))
    return fail("no prefab " + row->Prefab);
  Handle<Battle> me = this;
  LoadAsset<Prefab>(row->Prefab, [me, row, position, afterAppear,
                                  fail](std::shared_ptr<Prefab> prefab) {
    Battle* battle = me.Get();
    if (!battle) return;
    // The point is chosen before the new enemy joins EnemyList, so a spacing check doesn't measure
    // against the enemy being placed.
    glm::vec3 at = position ? position() : glm::vec3(0.0f);
    GameObject* platform = Instantiate(*prefab, at, glm::quat(1, 0, 0, 0));
    if (!platform) return fail(row->Prefab + " did not instantiate");
    auto* enemy = platform->GetComponentInChildren<EnemyRagdoll>(true);
    if (!enemy) {
      Destroy(platform);
      return fail(row->Prefab + " has no EnemyRagdoll");
    }
    enemy->arrowId = row->ArrowId;
    enemy->Data = row;
    enemy->Appear();
    // The caller's hook runs after Appear, so a pose it sets comes last, and before the enemy is
    // listed.
    if (afterAppear) afterAppear(enemy);
    battle->EnemyList.push_back(enemy);
  });
}

}  // namespace qv::game
