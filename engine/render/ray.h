#pragma once
// A ray in world space.

#include <cmath>
#include <optional>

#include <glm/vec3.hpp>

namespace qv {

struct Ray {
  glm::vec3 origin{0.0f};
  glm::vec3 direction{0.0f, 0.0f, 1.0f};  ///< unit length

  glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }

  /// Distance along the ray to the plane z = `z`; nullopt when the ray runs
  /// parallel to it or points away from it.
  std::optional<float> IntersectPlaneZ(float z) const {
    if (std::abs(direction.z) < 1e-8f) return std::nullopt;
    float d = (z - origin.z) / direction.z;
    if (d < 0.0f) return std::nullopt;
    return d;
  }
};

}  // namespace qv
