#pragma once
// Prefab: a template object tree loaded from a data file. Its objects live
// outside every world (no lifecycle calls); Instantiate copies them in.

#include <memory>
#include <vector>

#include "engine/core/asset.h"
#include "engine/core/game_object.h"

namespace qv {

class Prefab : public Asset {
 public:
  GameObject* root() const { return objects.empty() ? nullptr : objects.front().get(); }
  /// Every object of the template, the root first; the prefab owns them.
  std::vector<std::unique_ptr<GameObject>> objects;
};

}  // namespace qv
