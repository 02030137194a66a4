#pragma once
// Where a fighter covers the screen: the hit boxes of a prefab's parts around the point
// it stands on, and that box through the battle camera.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/instantiate.h"
#include "engine/core/prefab.h"
#include "engine/core/resources.h"
#include "engine/physics/collider2d.h"
#include "engine/render/camera.h"
#include "engine/ui/rect.h"
#include "game/data/base_row.h"

namespace qv::game::testing {

/// Mirrored too (the enemies face left), with a little room for the bow and the hair;
/// `scale` as the mode sets it on the instance.
inline ui::Rect FighterBox(const std::string& prefabPath, float scale = 1.0f) {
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
  if (lo.x > hi.x) return {};
  lo *= scale;
  hi *= scale;
  const float half = std::max(std::abs(lo.x), std::abs(hi.x)) + 0.2f;
  return ui::Rect::MinMax({-half, lo.y - 0.1f}, {half, hi.y + 0.2f});
}

/// The box on screen (pixels, y up) when its owner stands at `at`.
inline ui::Rect OnScreen(const ui::Rect& box, glm::vec2 at) {
  Camera* cam = Camera::main();
  glm::vec2 a(cam->WorldToScreenPoint({at + box.min(), 0}));
  glm::vec2 b(cam->WorldToScreenPoint({at + box.max(), 0}));
  return ui::Rect::MinMax(glm::min(a, b), glm::max(a, b));
}

/// The corners of a table's zone, clamped into the field as the battle places fighters.
inline std::vector<glm::vec2> ZoneCorners(const Rect& zone) {
  std::vector<glm::vec2> out;
  for (float x : {zone.x, zone.x + zone.width})
    for (float y : {zone.y, zone.y + zone.height})
      out.push_back({std::clamp(x, -13.0f, 13.0f), std::clamp(y, -6.0f, 6.0f)});
  return out;
}

}  // namespace qv::game::testing
