#pragma once
// Orthographic projection of the x-y plane onto the screen.
//
// Screen coordinates are pixels with the origin at the BOTTOM-LEFT corner of
// the output and y up (as Unity's Input.mousePosition): pixel (i, j) covers
// [i, i+1) x [j, j+1), so its centre is (i + 0.5, j + 0.5). The camera looks
// along +z and is axis-aligned: its rotation is not part of the projection.

#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/render/ray.h"

namespace qv {

struct OrthoCamera {
  glm::vec3 position{0.0f, 0.0f, -10.0f};
  /// Half of the visible height in world units.
  float orthographicSize = 5.0f;
  /// Output size in pixels.
  glm::vec2 screenSize{1920.0f, 1080.0f};

  float aspect() const { return screenSize.y > 0 ? screenSize.x / screenSize.y : 1.0f; }
  /// Screen pixels per world unit.
  float PixelsPerUnit() const;

  /// x, y in screen pixels; z is the world distance in front of the camera (world z − camera z).
  glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
  /// The inverse: the point under the screen point at `screen.z` in front of the camera.
  glm::vec3 ScreenToWorldPoint(const glm::vec3& screen) const;
  /// The ray through a screen point: from the camera plane along +z.
  Ray ScreenPointToRay(const glm::vec2& screen) const;
  /// The point under a screen point on the plane z = `planeZ`.
  glm::vec3 ScreenToWorldOnPlane(const glm::vec2& screen, float planeZ) const;

  /// 2D affine (homogeneous 3x3) taking world x, y to screen pixels.
  glm::mat3 WorldToScreenMatrix() const;
};

}  // namespace qv
