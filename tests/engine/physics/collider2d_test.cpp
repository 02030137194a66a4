/*
 * Checks the geometry and body ownership of 2D colliders through their public queries: bounds,
 * point overlap, shape count and attached body. Values set on a collider can be queried at once,
 * while changes to the transform's scale, pose or parent are followed by a step before the new
 * result is read. Expected numbers come from placing local points by hand through scale, then
 * rotation, then position.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/log.h"

#include "engine/physics/capsule_collider2d.h"
#include "engine/physics/polygon_collider2d.h"
#include "tests/engine/physics/physics_fixture.h"

namespace qv::test {
namespace {

using Collider2DTest = PhysicsTest;

// The tolerance sits just above the skin radius, so padded polygons and unpadded circles can share
// one check.
void ExpectBounds(const Collider2D& c, glm::vec2 lo, glm::vec2 hi, const char* what) {
  auto [min, max] = c.bounds();
  // Box2D pads polygons by its skin radius (0.01).
  EXPECT_NEAR(min.x, lo.x, 0.011f) << what;
  EXPECT_NEAR(min.y, lo.y, 0.011f) << what;
  EXPECT_NEAR(max.x, hi.x, 0.011f) << what;
  EXPECT_NEAR(max.y, hi.y, 0.011f) << what;
}

TEST_F(Collider2DTest, ShapesFollowScaleMirrorAndOffset) {
  GameObject* go = GameObject::Create("flag");
  go->transform()->SetPosition({10, 0, 0});
  go->transform()->SetLocalScale({-2, 1, 1});
  auto* box = go->AddComponent<BoxCollider2D>();
  // The box keeps its default 1×1 size. Its centre lands at 10 + (-2 × 1) = 8 and its width
  // becomes 2, giving x from 7 to 9.
  box->SetOffset({1, 0.5f});
  // Mirrored: the offset points left; the width doubles.
  ExpectBounds(*box, {7, 0}, {9, 1}, "box");
  EXPECT_TRUE(box->OverlapPoint({8, 0.5f}));
  // x = 12 is where the offset would put the centre if the mirror were ignored.
  EXPECT_FALSE(box->OverlapPoint({12, 0.5f}));

  // A right triangle pointing right becomes one pointing left.
  auto* tri = go->AddComponent<PolygonCollider2D>();
  tri->SetPoints({{0, 0}, {1, 0}, {0, 1}});
  ExpectBounds(*tri, {8, 0}, {10, 1}, "polygon");
  // In local terms this is ((9.5 - 10) / -2, 0.2) = (0.25, 0.2), below the slanted edge x + y = 1.
  EXPECT_TRUE(tri->OverlapPoint({9.5f, 0.2f}));
  EXPECT_FALSE(tri->OverlapPoint({10.5f, 0.2f}));

  // A circle grows with the larger scale.
  auto* circle = go->AddComponent<CircleCollider2D>();
  circle->SetRadius(0.5f);
  ExpectBounds(*circle, {9, -1}, {11, 1}, "circle");

  // Rescaled or moved at run time: rebuilt or placed at the next step.
  go->transform()->SetLocalScale({1, 1, 1});
  Steps(1);
  ExpectBounds(*box, {10.5f, 0}, {11.5f, 1}, "box after rescale");
  go->transform()->SetPosition({0, 5, 0});
  go->transform()->SetEulerAngles({0, 0, 90});
  Steps(1);
  // A quarter turn takes the offset (1, 0.5) to (-0.5, 1), so the centre is (-0.5, 6).
  ExpectBounds(*box, {-1, 5.5f}, {0, 6.5f}, "box after move");
}

TEST_F(Collider2DTest, CapsuleIsABoxBetweenTwoCircles) {
  struct Case {
    glm::vec2 size;
    CapsuleDirection2D direction;
    int shapes;
    glm::vec2 half;  // half extents of the bounds
  };
  const Case cases[] = {
      {{1, 3}, CapsuleDirection2D::Vertical, 3, {0.5f, 1.5f}},
      {{3, 1}, CapsuleDirection2D::Horizontal, 3, {1.5f, 0.5f}},
      {{1, 0.8f}, CapsuleDirection2D::Vertical, 1, {0.5f, 0.5f}},  // too short: a circle
  };
  for (const Case& c : cases) {
    GameObject* go = GameObject::Create("capsule");
    auto* cap = go->AddComponent<CapsuleCollider2D>();
    cap->SetDirection(c.direction);
    cap->SetSize(c.size);
    EXPECT_EQ(cap->shapeCount(), c.shapes);
    ExpectBounds(*cap, -c.half, c.half, "capsule");
    // The rounded end leaves the corner of the bounding box empty.
    if (c.shapes == 3) {
      // For the 1×3 capsule the probe is (0.485, 1.455). The upper circle's centre is (0, 1),
      // about 0.66 away, which is beyond its radius of 0.5.
      EXPECT_FALSE(cap->OverlapPoint(c.half * 0.97f));
    }
    DestroyImmediate(go);
  }
}

TEST_F(Collider2DTest, LongPolygonIsSplitIntoPiecesOfAtMostEightPoints) {
  std::vector<glm::vec2> ring;
  for (int i = 0; i < 20; ++i) {
    float a = 2 * 3.14159265f * float(i) / 20;
    ring.push_back({2 * std::cos(a), 2 * std::sin(a)});
  }
  GameObject* go = GameObject::Create("wheel");
  auto* poly = go->AddComponent<PolygonCollider2D>();
  poly->SetPoints(ring);
  EXPECT_EQ(poly->shapeCount(), 3);  // 1+7, 1+7, 1+7 points sharing edges
  for (int i = 0; i < 20; ++i) {
    float a = 2 * 3.14159265f * (float(i) + 0.5f) / 20;
    // Each probe faces the middle of one outer edge. Those edges lie 2 × cos 9° ≈ 1.98 from the
    // centre, so a radius of 1.8 is inside, and a lost piece would show up as a run of failing
    // indices.
    EXPECT_TRUE(poly->OverlapPoint({1.8f * std::cos(a), 1.8f * std::sin(a)})) << i;
  }
  EXPECT_TRUE(poly->OverlapPoint({0, 0}));
}

TEST_F(Collider2DTest, DegenerateShapesAreLeftOutNotFatal) {
  LogCapture capture;
  GameObject* go = GameObject::Create("thin");
  auto* box = go->AddComponent<BoxCollider2D>();
  box->SetSize({0, 1});
  auto* poly = go->AddComponent<PolygonCollider2D>();
  poly->SetPoints({{0, 0}, {1, 0}, {2, 0}});  // collinear
  auto* circle = go->AddComponent<CircleCollider2D>();
  circle->SetRadius(0);
  // Flattening y makes the box degenerate in both directions, so the recovery below has to restore
  // the scale as well as the size.
  go->transform()->SetLocalScale({1, 0, 1});
  Steps(1);
  EXPECT_EQ(box->shapeCount(), 0);
  EXPECT_EQ(poly->shapeCount(), 0);
  EXPECT_EQ(circle->shapeCount(), 0);
  EXPECT_TRUE(capture.Contains("too small or invalid", LogLevel::Warning));
  go->transform()->SetLocalScale({1, 1, 1});
  box->SetSize({1, 1});
  Steps(1);
  EXPECT_EQ(box->shapeCount(), 1);
}

TEST_F(Collider2DTest, AttachedRigidbodyIsTheNearestBodyUpTheHierarchy) {
  GameObject* root = GameObject::Create("root");
  auto* rootBody = root->AddComponent<Rigidbody2D>();
  GameObject* mid = GameObject::Create("mid", root->transform());
  GameObject* leaf = GameObject::Create("leaf", mid->transform());
  auto* leafBox = leaf->AddComponent<BoxCollider2D>();
  EXPECT_EQ(leafBox->attachedRigidbody(), rootBody);
  auto* midBody = mid->AddComponent<Rigidbody2D>();
  // Adding a nearer body takes the collider over from the root's body immediately, without a step.
  EXPECT_EQ(leafBox->attachedRigidbody(), midBody);
  // Moved under another tree: found at the next step.
  GameObject* other = GameObject::Create("other");
  leaf->transform()->SetParent(other->transform());
  Steps(1);
  EXPECT_EQ(leafBox->attachedRigidbody(), nullptr);
  // The old body must drop the collider too, or its list would still name one that has left its
  // tree.
  EXPECT_TRUE(midBody->attachedColliders().empty());
}

}  // namespace
}  // namespace qv::test
