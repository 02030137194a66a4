#pragma once
// Shared set-up of the animation tests: the fixture content root and a small
// figure whose parts the fixture clips animate.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/resources.h"
#include "engine/core/world.h"

namespace qv::test {

// A coloured component the colour curves can reach through its reflected field.
class Tint : public Component {
  QV_COMPONENT(Tint)

 public:
  Color color = Color::White();
  float other = 7;
  void Reflect(Reflector& r) override {
    r.Field("color", color);
    r.Field("other", other);
  }
};

class AnimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedRoots = Resources::Roots();
    Resources::PushFrontRoot(std::filesystem::path(QV_SOURCE_DIR) / "tests/fixtures/anim");
  }
  void TearDown() override { Resources::SetRoots(savedRoots); }

  // Hero
  //   body
  //     arms
  //     head (Tint)
  GameObject* MakeFigure() {
    GameObject* root = GameObject::Create("Hero");
    GameObject* body = GameObject::Create("body", root->transform());
    GameObject::Create("arms", body->transform());
    GameObject* head = GameObject::Create("head", body->transform());
    head->AddComponent<Tint>();
    return root;
  }

  std::vector<std::filesystem::path> savedRoots;
  World world;
};

}  // namespace qv::test
