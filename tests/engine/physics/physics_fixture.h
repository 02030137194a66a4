#pragma once
// Shared set-up for the physics tests: a World, named test layers, and
// helpers that build bodies the way scenes do (object, then components).

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/core/world.h"
#include "engine/physics/box_collider2d.h"
#include "engine/physics/circle_collider2d.h"
#include "engine/physics/collision2d.h"
#include "engine/physics/physics2d.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody2d.h"

namespace qv::test {

enum TestLayer { kDefault = 0, kHeroArrow = 8, kHero = 9, kEnemy = 10, kGround = 11 };

class PhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Layers::SetName(kHeroArrow, "HeroArrow");
    Layers::SetName(kHero, "Hero");
    Layers::SetName(kEnemy, "Enemy");
    Layers::SetName(kGround, "Ground");
    Physics2D::ResetLayerMatrix();
  }
  void TearDown() override {
    Physics2D::ResetLayerMatrix();
    Layers::ResetToDefaults();
  }

  void Steps(int n) {
    for (int i = 0; i < n; ++i) world.Tick(0.02f);
  }
  PhysicsSystem& physics() { return world.GetSystem<PhysicsSystem>(); }

  /// An object at `pos` with a box collider and, when `type` is given, a body.
  GameObject* Box(const std::string& name, glm::vec2 pos, glm::vec2 size,
                  std::optional<RigidbodyType2D> type, bool trigger = false, int layer = kDefault) {
    GameObject* go = GameObject::Create(name);
    go->SetLayer(layer);
    go->transform()->SetPosition(glm::vec3(pos, 0.0f));
    auto* box = go->AddComponent<BoxCollider2D>();
    box->SetSize(size);
    box->SetIsTrigger(trigger);
    if (type) go->AddComponent<Rigidbody2D>()->SetBodyType(*type);
    return go;
  }

  World world;
};

/// Records every contact callback as "<kind> <other object>".
class ContactRecorder : public Component {
  QV_COMPONENT(ContactRecorder)

 public:
  std::vector<std::string> log;
  std::function<void(ContactRecorder&, Collider2D&)> onTriggerEnter;
  Collision2D lastCollision;  // copied for the test to inspect after the callback

  void OnTriggerEnter2D(Collider2D& other) override {
    log.push_back("TriggerEnter " + other.gameObject()->name);
    if (onTriggerEnter) onTriggerEnter(*this, other);
  }
  void OnTriggerExit2D(Collider2D& other) override {
    log.push_back("TriggerExit " + other.gameObject()->name);
  }
  void OnCollisionEnter2D(Collision2D& c) override {
    log.push_back("CollisionEnter " + c.gameObject->name);
    lastCollision = c;
  }
  void OnCollisionExit2D(Collision2D& c) override {
    log.push_back("CollisionExit " + c.gameObject->name);
  }
};

constexpr auto kDynamic = RigidbodyType2D::Dynamic;
constexpr auto kKinematic = RigidbodyType2D::Kinematic;
constexpr std::nullopt_t kNoBody = std::nullopt;

}  // namespace qv::test
