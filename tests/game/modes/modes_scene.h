#pragma once
// The hunter and apple modes and the mode result screens in the real "Battle" scene:
// the battle tests' scene harness, with the birds and the apple targets put into the
// resource cache first so that each arrives on the frame after it is asked for.

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/instantiate.h"
#include "engine/core/prefab.h"
#include "engine/core/world.h"
#include "engine/ui/image.h"
#include "game/battle/apple_battle.h"
#include "game/battle/hunter_battle.h"
#include "game/combat/bird.h"
#include "game/data/res_manager.h"
#include "game/screens/apple_end_panel.h"
#include "game/screens/endless_end_panel.h"
#include "game/screens/hunter_end_panel.h"
#include "tests/game/screens/battle_scene.h"

namespace qv::game::testing {

class ModesScene : public BattleScene {
 public:
  using BattleScene::BattleScene;

  /// Boots, preloads the mode's birds or targets, opens "Battle" in `mode`.
  bool EnterMode(BattleMode mode, const std::function<void(UserData&)>& adjust = {}) {
    return Enter([&](UserData& u) {
      u.mode = mode;
      if (adjust) adjust(u);
      PreloadModeAssets();
    });
  }

  HunterBattle* Hunter() const { return dynamic_cast<HunterBattle*>(Battle()); }
  AppleBattle* Apple() const { return dynamic_cast<AppleBattle*>(Battle()); }
  game::Battle* Battle() const {
    BattleManager* m = BattleManager::Instance();
    return m ? m->battle.Get() : nullptr;
  }

  template <class T>
  T* Screen(const char* name) {
    GameObject* go = Find(std::string("UIBattle/") + name);
    return go ? go->GetComponent<T>() : nullptr;
  }
  HunterEndPanel* HunterScreen() { return Screen<HunterEndPanel>("HunterEndPanel"); }
  AppleEndPanel* AppleScreen() { return Screen<AppleEndPanel>("AppleEndPanel"); }
  EndlessEndPanel* EndlessScreen() { return Screen<EndlessEndPanel>("EndlessEndPanel"); }

  /// The birds flying now.
  static std::vector<Bird*> Birds() {
    std::vector<Bird*> out;
    for (GameObject* go : World::Current()->objects())
      if (!go->IsDestroyPending())
        if (auto* b = go->GetComponent<Bird>()) out.push_back(b);
    return out;
  }

  /// The apple targets standing now (the battle's list).
  std::vector<EnemyRagdoll*> Targets() const {
    std::vector<EnemyRagdoll*> out;
    if (game::Battle* b = Battle())
      for (const auto& h : b->EnemyList)
        if (EnemyRagdoll* e = h.Get(); e && !e->IsDestroyPending()) out.push_back(e);
    return out;
  }

 private:
  void PreloadModeAssets() {
    TableManager& tables = TableManager::Instance();
    std::set<int> ids;
    if (const HunterRow* row = tables.HunterTable()->FirstRow())
      ids.insert(row->EnemyList.begin(), row->EnemyList.end());
    if (const AppleRow* row = tables.AppleTable()->FirstRow())
      ids.insert(row->EnemyList.begin(), row->EnemyList.end());
    std::vector<std::string> prefabs = {"Prefab/Feather"};
    for (int id : ids)
      if (const EnemyRow* enemy = tables.EnemyTable()->GetRow(id)) prefabs.push_back(enemy->Prefab);
    ResManager* res = ResManager::Instance();
    ASSERT_NE(res, nullptr);
    int waiting = 0;
    for (const std::string& path : prefabs) {
      ++waiting;
      res->LoadAsync(path, AssetType::Of<Prefab>(),
                     [&waiting](std::shared_ptr<Asset>) { --waiting; });
    }
    for (int i = 0; i < 3000 && waiting > 0; ++i) {
      game().Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(waiting, 0) << "mode assets that never arrived";
  }
};

}  // namespace qv::game::testing
