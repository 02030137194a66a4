// Nothing of the campaign's HUD covers a fighter: for every level, every place its
// zones can put the hero and each of its enemies, at the phone aspects from 4:3 to
// 20:9, the fighters' hit boxes on screen stay clear of every HUD plate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/instantiate.h"
#include "engine/core/resources.h"
#include "engine/core/prefab.h"
#include "engine/physics/collider2d.h"
#include "engine/render/camera.h"
#include "engine/ui/rect_transform.h"
#include "tests/game/screens/battle_scene.h"

namespace qv::game {
namespace {

using testing::BattleScene;

// The hit boxes of a fighter's parts around the point it stands on, mirrored too (the
// enemies face left), with a little room for the bow and the hair.
ui::Rect FighterBox(const std::string& prefabPath) {
  auto prefab = Resources::Load<Prefab>(prefabPath);
  if (!prefab) return {};
  GameObject* go = Instantiate(*prefab, {0, 0, 0}, glm::quat(1, 0, 0, 0));
  glm::vec2 lo(1e9f), hi(-1e9f);
  for (Collider2D* c : go->GetComponentsInChildren<Collider2D>(true)) {
    auto [a, b] = c->bounds();
    if (a == b) continue;
    lo = glm::min(lo, a);
    hi = glm::max(hi, b);
  }
  Destroy(go);
  const float half = std::max(std::abs(lo.x), std::abs(hi.x)) + 0.2f;
  return ui::Rect::MinMax({-half, lo.y - 0.1f}, {half, hi.y + 0.2f});
}

// The fighter's box on screen when it stands at `at`.
ui::Rect OnScreen(const ui::Rect& box, glm::vec2 at) {
  Camera* cam = Camera::main();
  glm::vec2 a(cam->WorldToScreenPoint({at + box.min(), 0}));
  glm::vec2 b(cam->WorldToScreenPoint({at + box.max(), 0}));
  return ui::Rect::MinMax(glm::min(a, b), glm::max(a, b));
}

// The corners of a zone, clamped into the field as the battle places fighters.
std::vector<glm::vec2> Corners(const Rect& zone) {
  std::vector<glm::vec2> out;
  for (float x : {zone.x, zone.x + zone.width})
    for (float y : {zone.y, zone.y + zone.height})
      out.push_back({std::clamp(x, -13.0f, 13.0f), std::clamp(y, -6.0f, 6.0f)});
  return out;
}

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
      for (glm::vec2 at : Corners(level->HeroZone)) fighters.emplace_back("the hero", OnScreen(hero, at));
      for (int id : level->EnemyList) {
        const EnemyRow* enemy = tables.EnemyTable()->GetRow(id);
        ASSERT_NE(enemy, nullptr);
        const ui::Rect box = FighterBox(enemy->Prefab);
        for (glm::vec2 at : Corners(level->EnemyZone)) fighters.emplace_back(enemy->Name, OnScreen(box, at));
      }
      for (const auto& [who, box] : fighters)
        for (const auto& [plate, rect] : plates)
          EXPECT_FALSE(box.Overlaps(rect)) << "level " << level->Id << ": " << plate << " covers " << who;
    }
  }
}

}  // namespace
}  // namespace qv::game
