// Nothing of the campaign's HUD covers a fighter: for every level, every place its
// zones can put the hero and each of its enemies, at the phone aspects from 4:3 to
// 20:9, the fighters' hit boxes on screen stay clear of every HUD plate.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/ui/rect_transform.h"
#include "tests/game/battle/fighter_boxes.h"
#include "tests/game/screens/battle_scene.h"

namespace qv::game {
namespace {

using testing::BattleScene;
using testing::FighterBox;
using testing::OnScreen;
using testing::ZoneCorners;

TEST(HudClearance, NoHudPlateCoversAFighterOnAnyLevelAtAnyAspect) {
  const std::pair<int, int> sizes[] = {{1440, 1080}, {1920, 1080}, {2160, 1080}, {2400, 1080}};
  for (auto [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    BattleScene s({}, w, h);
    ASSERT_TRUE(s.Enter([](UserData& u) {
      u.levelId = 36;
      u.maxLevel = 36;
    }));
    s.StepSeconds(0.5f);
    // Every plate the campaign's HUD shows.
    std::vector<std::pair<std::string, ui::Rect>> plates;
    Transform* hud = s.Hud()->transform();
    for (int i = 0; i < hud->childCount(); ++i) {
      GameObject* plate = hud->GetChild(i)->gameObject();
      if (!plate->activeInHierarchy()) continue;
      if (auto* rt = plate->GetComponent<ui::RectTransform>(); rt && plate->name != "PvpView")
        plates.emplace_back(plate->name, rt->ScreenRect());
    }
    ASSERT_GE(plates.size(), 5u) << "coins, arrows, title, reward, pause, hints";

    TableManager& tables = TableManager::Instance();
    const ui::Rect hero = FighterBox(tables.HeroTable()->GetRow(UserData::Instance().heroId)->PrefabPlatform);
    ASSERT_FALSE(hero.empty());
    for (const LevelRow* level : tables.LevelTable()->GetRows()) {
      std::vector<std::pair<std::string, ui::Rect>> fighters;
      for (glm::vec2 at : ZoneCorners(level->HeroZone))
        fighters.emplace_back("the hero", OnScreen(hero, at));
      for (int id : level->EnemyList) {
        const EnemyRow* enemy = tables.EnemyTable()->GetRow(id);
        ASSERT_NE(enemy, nullptr);
        const ui::Rect box = FighterBox(enemy->Prefab);
        for (glm::vec2 at : ZoneCorners(level->EnemyZone))
          fighters.emplace_back(enemy->Name, OnScreen(box, at));
      }
      for (const auto& [who, box] : fighters)
        for (const auto& [plate, rect] : plates)
          EXPECT_FALSE(box.Overlaps(rect)) << "level " << level->Id << ": " << plate << " covers " << who;
    }
  }
}

}  // namespace
}  // namespace qv::game
