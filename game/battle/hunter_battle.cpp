#include "game/battle/hunter_battle.h"

#include <memory>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/instantiate.h"
#include "engine/core/log.h"
#include "engine/core/prefab.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/core/transform.h"
#include "engine/core/tween.h"
#include "game/combat/combat_links.h"
#include "game/data/table_manager.h"
#include "game/data/user_data.h"
#include "game/screens/hunter_end_panel.h"

namespace qv::game {

QV_REGISTER_COMPONENT(HunterBattle)

void HunterBattle::Init() {
  NextHero(false);
  // Parks the block far below the play area: the hero stands at y -3 to 0 and the birds fly at y 2
  // to 7.
  if (Transform* block = BlockTFM.Get()) block->SetPosition({0, -100, 0});
  Handle<HunterBattle> me = this;
  Tween::DelayedCall(kStartDelay,
                     [me] {
                       if (HunterBattle* battle = me.Get()) battle->NextEnemy();
                     })
      .IgnoreTimeScale()
      .SetTarget(this);
  StartRoutine(DOTimer());
}

void HunterBattle::NextHero(bool bRelive) {
  PlaceHero(bRelive, kArrows, [] {
    return glm::vec3(Random::Range(-12.5f, -7.5f), Random::Range(-3.0f, 0.0f), 0.0f);
  });
}

Routine HunterBattle::DOTimer() {
  co_await Seconds(kStartDelay);
  int count = kSeconds;
  while (true) {
    co_await Seconds(1);
    count -= 1;
    // The tick that brings count to 0 still sends a bird before the payout, so a full round asks
    // for 61: one from Init and 60 from here.
    NextEnemy();
    SendToGamePanel("SetCountDown", std::to_string(count));
    if (count <= 0) {
      TimeUp();
      co_return;
    }
  }
}

void HunterBattle::TimeUp() {
  // Arrows still in flight may yet strike: the count the screen pays is final here.
  timeUp = true;
  coins = score;
  UserData& user = UserData::Instance();
  user.coins += coins;
  // Saved at the credit, not at the scene's end: a crash or a kill before the player
  // leaves must not take back what the screen shows as paid.
  user.SaveData();
  SendToGamePanel("SetCoins");
  // The battle UI holds the screen hidden; it is found by its type, as the HUD is.
  if (auto* panel = dynamic_cast<HunterEndPanel*>(FindComponentByTypeName("HunterEndPanel")))
    panel->Show(score, coins);
  else
    QV_LOG_WARN("hunter time up with " << score << " birds: no result screen to show");
}

// Both ends share one height, so the path is level. The 34 units between -17 and 17 take 10 to 19
// seconds, about 3.4 down to 1.8 units per second.
HunterBattle::Flight HunterBattle::DrawFlight() {
  float x = Random::Value() < 0.5f ? -kBirdX : kBirdX;
  float y = float(Random::RangeIntInclusive(2, 7));
  int seconds = Random::RangeIntInclusive(10, 19);
  return {{x, y, 0.0f}, {-x, y, 0.0f}, seconds};
}

void HunterBattle::NextEnemy() {
  TableManager& tables = TableManager::Instance();
  const HunterRow* row = tables.HunterTable() ? tables.HunterTable()->FirstRow() : nullptr;
  if (!row || row->EnemyList.empty()) {
    QV_LOG_ERROR("the hunter table has no birds");
    return;
  }
  // The upper bound is exclusive: a list of three gives index 0 to 2. An empty list has no index
  // to draw, hence the test above.
  int id = row->EnemyList[size_t(Random::RangeIntExclusive(0, int(row->EnemyList.size())))];
  const EnemyRow* bird = tables.EnemyTable() ? tables.EnemyTable()->GetRow(id) : nullptr;
  if (!bird) return;  // the table has logged the missing id
  Handle<HunterBattle> me = this;
  LoadAsset<Prefab>(bird->Prefab, [me](std::shared_ptr<Prefab> prefab) {
    // The battle may be gone by the time the prefab arrives; no bird is made then.
    if (!me) return;
    GameObject* obj = Instantiate(*prefab);
    if (!obj) return;
    Flight flight = DrawFlight();
    Transform* tfm = obj->transform();
    tfm->SetLocalScale(glm::vec3(kBirdScale));
    tfm->SetPosition(flight.from);
    // The birds are drawn facing +x.
    if (flight.from.x > 0) tfm->SetLocalEulerAngles({0, 180, 0});
    Handle<GameObject> birdObj = obj;
    // A bird that was hit can be destroyed before its flight ends, so the end of the tween looks
    // it up through a handle and destroys it only if it is still there.
    Tween::Move(tfm, flight.to, float(flight.seconds)).Ease(Ease::Linear).OnComplete([birdObj] {
      if (GameObject* b = birdObj.Get()) Destroy(b);
    });
  });
}

void HunterBattle::OnHitBird() {
  if (timeUp) return;
  score += 1;
  SendToGamePanel("SetBird", std::to_string(score));
}

}  // namespace qv::game
