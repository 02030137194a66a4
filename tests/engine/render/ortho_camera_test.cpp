/*
 * Checks the mapping between world and screen for an orthographic camera, in both directions and
 * by ray. Each shared camera is tested at its edges and centre, then for round trips, then by
 * casting a ray through a pixel onto the plane z = 0. Screen z carries the distance in front of
 * the camera, which is what lets a screen point be turned back into a world point.
 */
#include "engine/render/ortho_camera.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

void ExpectNear(glm::vec3 a, glm::vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

struct CameraCase {
  glm::vec3 position;
  float size;
  glm::vec2 screen;
};

const CameraCase kCameras[] = {
    {{0, 0, -10}, 5, {1920, 1080}},
    {{3.5f, -2, -10}, 7, {1280, 720}},
    {{-12, 4, -1}, 0.5f, {300, 600}},  // portrait
};

TEST(OrthoCamera, EdgesAndCentreFollowUnityConventions) {
  for (const auto& c : kCameras) {
    OrthoCamera cam{c.position, c.size, c.screen};
    float halfW = c.size * cam.aspect();
    // Origin bottom-left, y up: the visible rect's corners land on the screen's.
    ExpectNear(cam.WorldToScreenPoint({c.position.x - halfW, c.position.y - c.size, 0}),
               {0, 0, -c.position.z});
    // World z 2 seen from z -10 gives a screen z of 12. The tolerance is looser because floats
    // near 1920 are themselves about 1e-4 apart.
    ExpectNear(cam.WorldToScreenPoint({c.position.x + halfW, c.position.y + c.size, 2}),
               {c.screen.x, c.screen.y, 2 - c.position.z}, 1e-3f);
    ExpectNear(cam.ScreenToWorldPoint({c.screen.x / 2, c.screen.y / 2, 10}),
               {c.position.x, c.position.y, c.position.z + 10});
    EXPECT_FLOAT_EQ(cam.PixelsPerUnit(), c.screen.y / (2 * c.size));
  }
}

TEST(OrthoCamera, WorldScreenRoundTrips) {
  const glm::vec3 points[] = {{0, 0, 0}, {-17, -6, 0}, {17, 8, 3}, {0.25f, -0.75f, -4}};
  for (const auto& c : kCameras) {
    OrthoCamera cam{c.position, c.size, c.screen};
    for (auto p : points) {
      ExpectNear(cam.ScreenToWorldPoint(cam.WorldToScreenPoint(p)), p, 1e-3f);
      glm::vec3 s{c.screen.x * 0.3f, c.screen.y * 0.9f, 5};
      ExpectNear(cam.WorldToScreenPoint(cam.ScreenToWorldPoint(s)), s, 1e-2f);
    }
  }
}

TEST(OrthoCamera, RayThroughPixelHitsPlaneUnderIt) {
  for (const auto& c : kCameras) {
    OrthoCamera cam{c.position, c.size, c.screen};
    glm::vec2 pixel{c.screen.x * 0.8f, c.screen.y * 0.1f};
    Ray ray = cam.ScreenPointToRay(pixel);
    auto d = ray.IntersectPlaneZ(0.0f);
    ASSERT_TRUE(d.has_value());
    // The distance counts from the camera's own z, so a camera at z -10 meets z = 0 after 10
    // units; every entry of kCameras has a negative z and so faces the plane.
    EXPECT_NEAR(*d, -c.position.z, 1e-4f);
    glm::vec3 hit = ray.GetPoint(*d);
    glm::vec3 under = cam.ScreenToWorldPoint({pixel.x, pixel.y, -c.position.z});
    ExpectNear(hit, under);
    ExpectNear(cam.ScreenToWorldOnPlane(pixel, 0.0f), under);
    // And back: the hit projects onto the same pixel.
    glm::vec3 s = cam.WorldToScreenPoint(hit);
    EXPECT_NEAR(s.x, pixel.x, 1e-2f);
    EXPECT_NEAR(s.y, pixel.y, 1e-2f);
  }
}

TEST(OrthoCamera, RayMissesPlaneBehindCamera) {
  OrthoCamera cam{{0, 0, 5}, 5, {100, 100}};
  EXPECT_FALSE(cam.ScreenPointToRay({50, 50}).IntersectPlaneZ(0.0f).has_value());
  // A ray parallel to the plane has no crossing to report, as its z never changes.
  Ray sideways{{0, 0, 0}, {1, 0, 0}};
  EXPECT_FALSE(sideways.IntersectPlaneZ(1.0f).has_value());
}

}  // namespace
}  // namespace qv
