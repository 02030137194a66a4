/*
 * Exercises the static physics queries and the layer collision matrix. The query tests place boxes
 * and compare hits with distances worked out by hand; the matrix tests load JSON and ask by layer
 * name which pairs may collide. Layer names and the matrix are global state that the fixture
 * resets around each test, whereas the flag that lets queries hit triggers is not reset there, so
 * a test that changes it must put it back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "tests/engine/physics/physics_fixture.h"

namespace qv::test {
namespace {

using Physics2DTest = PhysicsTest;

TEST_F(Physics2DTest, LinecastFindsTheFirstColliderHonouringMaskAndTriggers) {
  Box("near", {3, 0}, {1, 1}, kNoBody, /*trigger=*/true, kEnemy);
  Box("far", {6, 0}, {1, 1}, kNoBody, false, kGround);
  // A miss converts to false and has no collider to read, so it is reported as "none".
  auto name = [](const RaycastHit2D& h) { return h ? h.collider->gameObject()->name : "none"; };

  // No step runs in this test, so queries must see colliders as soon as they are created. The near
  // box spans x from 2.5 to 3.5, which puts the hit at a quarter of the 10-unit line.
  RaycastHit2D hit = Physics2D::Linecast({0, 0}, {10, 0});
  ASSERT_EQ(name(hit), "near");
  EXPECT_NEAR(hit.point.x, 2.5f, 1e-4f);
  EXPECT_NEAR(hit.normal.x, -1, 1e-4f);
  EXPECT_NEAR(hit.distance, 2.5f, 1e-4f);
  EXPECT_NEAR(hit.fraction, 0.25f, 1e-4f);
  EXPECT_EQ(hit.transform, hit.collider->transform());

  EXPECT_EQ(name(Physics2D::Linecast({0, 0}, {10, 0}, 1u << kGround)), "far");
  EXPECT_EQ(name(Physics2D::Linecast({0, 0}, {10, 0}, Physics2D::AllLayers, QueryTriggers::Ignore)),
            "far");
  Physics2D::SetQueriesHitTriggers(false);
  EXPECT_EQ(name(Physics2D::Linecast({0, 0}, {10, 0})), "far");
  // Restored here because the checks below, and later tests, expect triggers to be hit.
  Physics2D::SetQueriesHitTriggers(true);
  EXPECT_EQ(name(Physics2D::Linecast({0, 0}, {2, 0})), "none");  // stops short
  EXPECT_EQ(name(Physics2D::Linecast({3, 0}, {10, 0})), "far");  // starts inside "near"
  EXPECT_EQ(name(Physics2D::Linecast({1, 1}, {1, 1})), "none");  // empty segment

  // Cast from the right, the line enters "far" at x = 6.5 and "near" at 3.5, so the distances are
  // 3.5 and 6.5 and the order is reversed.
  auto all = Physics2D::LinecastAll({10, 0}, {0, 0});
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(name(all[0]), "far");
  EXPECT_EQ(name(all[1]), "near");
  EXPECT_LT(all[0].distance, all[1].distance);

  // The direction has length 2, yet the distance comes back in world units: from y = -5 to the
  // box's lower edge at -0.5 is 4.5. A limit of 4 therefore falls short.
  RaycastHit2D ray = Physics2D::Raycast({3, -5}, {0, 2});
  EXPECT_EQ(name(ray), "near");
  EXPECT_NEAR(ray.distance, 4.5f, 1e-4f);
  EXPECT_EQ(name(Physics2D::Raycast({3, -5}, {0, 1}, 4.0f)), "none");
}

TEST_F(Physics2DTest, OverlapPointFindsContainingColliders) {
  Box("a", {0, 0}, {2, 2}, kNoBody, false, kDefault);
  Box("b", {0.5f, 0}, {2, 2}, kDynamic, true, kEnemy);
  EXPECT_EQ(Physics2D::OverlapPointAll({0.2f, 0}).size(), 2u);
  // Both boxes contain the point, so the mask alone decides which one is returned.
  Collider2D* only = Physics2D::OverlapPoint({0.2f, 0}, 1u << kEnemy);
  ASSERT_NE(only, nullptr);
  EXPECT_EQ(only->gameObject()->name, "b");
  EXPECT_EQ(Physics2D::OverlapPoint({5, 5}), nullptr);
}

TEST_F(Physics2DTest, ArrowLinecastCatchesWhatItsTriggerSkippedOver) {
  // A thin trigger target the arrow's own box jumps over at 100 u/s.
  Physics2D::IgnoreLayerCollision(kHeroArrow, kHeroArrow);
  // The target spans x from 3.075 to 3.125. The arrow advances 100 × 0.02 = 2 per step, so its box
  // covers 1.9 to 2.1 and then 3.9 to 4.1, never touching it.
  GameObject* target = Box("target", {3.1f, 0}, {0.05f, 2}, kKinematic, true, kEnemy);
  target->AddComponent<ContactRecorder>();
  GameObject* arrow = Box("arrow", {0, 0}, {0.2f, 0.05f}, kDynamic, true, kHeroArrow);
  auto* rb = arrow->GetComponent<Rigidbody2D>();
  rb->SetGravityScale(0);
  rb->SetVelocity({100, 0});
  glm::vec2 last(arrow->transform()->position());
  std::string struck;
  for (int i = 0; i < 4 && struck.empty(); ++i) {
    Steps(1);
    glm::vec2 now(arrow->transform()->position());
    // Joining the previous position to the current one leaves no gap between steps; the segment
    // from 2 to 4 crosses the target. The mask drops the arrow's own layer, since the line would
    // otherwise enter the arrow's box around its end point.
    if (RaycastHit2D h = Physics2D::Linecast(last, now, ~(1u << kHeroArrow)))
      struck = h.collider->gameObject()->name;
    last = now;
  }
  EXPECT_TRUE(target->GetComponent<ContactRecorder>()->log.empty());  // skipped by the trigger
  EXPECT_EQ(struck, "target");
}

class LayerMatrixTest : public PhysicsTest {
 protected:
  void SetUp() override {
    // The base set-up runs first; the extra names added after it are cleared by the inherited
    // tear-down.
    PhysicsTest::SetUp();
    for (auto [i, n] : {std::pair{12, "EnemyArrow"}, std::pair{13, "IgnoreAllCollisions"},
                        std::pair{14, "IgnoreAllExceptGround"}})
      Layers::SetName(i, n);
  }
  std::filesystem::path Write(const std::string& text) {
    auto p = std::filesystem::path(QV_BINARY_DIR) / "physics_matrix_test.json";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned. Each call overwrites the same file, so load it before writing another.
    std::ofstream(p) << text;
    return p;
  }
  static bool Collide(const char* a, const char* b) {
    return !Physics2D::GetIgnoreLayerCollision(Layers::NameToLayer(a), Layers::NameToLayer(b));
  }
};

TEST_F(LayerMatrixTest, ContentMatrixKeepsArrowsOffTheirOwnSide) {
  ASSERT_TRUE(
      Physics2D::LoadLayerMatrix(std::filesystem::path(QV_SOURCE_DIR) / "content/physics.json"));
  EXPECT_FALSE(Collide("HeroArrow", "Hero"));
  EXPECT_TRUE(Collide("HeroArrow", "Enemy"));
  EXPECT_FALSE(Collide("EnemyArrow", "Enemy"));
  EXPECT_TRUE(Collide("EnemyArrow", "Hero"));
  EXPECT_FALSE(Collide("HeroArrow", "EnemyArrow"));
  EXPECT_TRUE(Collide("HeroArrow", "Ground"));
  for (const char* l : {"Default", "Hero", "HeroArrow", "Ground", "IgnoreAllCollisions"})
    EXPECT_FALSE(Collide("IgnoreAllCollisions", l)) << l;
  EXPECT_TRUE(Collide("IgnoreAllExceptGround", "Ground"));
  EXPECT_FALSE(Collide("IgnoreAllExceptGround", "Default"));
  EXPECT_FALSE(Collide("IgnoreAllExceptGround", "IgnoreAllExceptGround"));
  EXPECT_TRUE(Collide("Default", "Hero"));
}

TEST_F(LayerMatrixTest, BadFilesKeepTheMatrixAndUnknownNamesAreSkipped) {
  // This pair acts as a marker: a failed load that cleared the matrix would make the two layers
  // collide again.
  Physics2D::IgnoreLayerCollision(kHero, kEnemy);
  LogCapture capture;
  EXPECT_FALSE(Physics2D::LoadLayerMatrix("/nonexistent/physics.json"));
  EXPECT_FALSE(Physics2D::LoadLayerMatrix(Write("{\"ignore\": [[\"Hero\"]]}")));
  EXPECT_FALSE(Physics2D::LoadLayerMatrix(Write("{not json")));
  EXPECT_FALSE(Collide("Hero", "Enemy"));  // unchanged

  // The unknown layer and the unknown key each cost a warning, while the valid pair beside them
  // still takes effect.
  EXPECT_TRUE(Physics2D::LoadLayerMatrix(
      Write("{\"ignore\": [[\"Hero\", \"Nope\"], [\"Hero\", \"Ground\"]], \"typo\": 1}")));
  EXPECT_TRUE(capture.Contains("Nope", LogLevel::Warning));
  EXPECT_TRUE(capture.Contains("typo", LogLevel::Warning));
  EXPECT_TRUE(Collide("Hero", "Enemy"));  // a loaded file replaces the matrix
  EXPECT_FALSE(Collide("Hero", "Ground"));
}

}  // namespace
}  // namespace qv::test
