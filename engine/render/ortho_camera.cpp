#include "engine/render/ortho_camera.h"

namespace qv {

float OrthoCamera::PixelsPerUnit() const {
  return orthographicSize > 0 ? screenSize.y / (2.0f * orthographicSize) : 1.0f;
}

glm::vec3 OrthoCamera::WorldToScreenPoint(const glm::vec3& world) const {
  float ppu = PixelsPerUnit();
  return {(world.x - position.x) * ppu + screenSize.x * 0.5f,
          (world.y - position.y) * ppu + screenSize.y * 0.5f, world.z - position.z};
}

glm::vec3 OrthoCamera::ScreenToWorldPoint(const glm::vec3& screen) const {
  float ppu = PixelsPerUnit();
  return {position.x + (screen.x - screenSize.x * 0.5f) / ppu,
          position.y + (screen.y - screenSize.y * 0.5f) / ppu, position.z + screen.z};
}

Ray OrthoCamera::ScreenPointToRay(const glm::vec2& screen) const {
  return {ScreenToWorldPoint({screen.x, screen.y, 0.0f}), {0.0f, 0.0f, 1.0f}};
}

glm::vec3 OrthoCamera::ScreenToWorldOnPlane(const glm::vec2& screen, float planeZ) const {
  // Every ray of an orthographic camera is parallel to z, so the hit is the
  // point under the pixel at that depth, in front of the camera or behind it.
  glm::vec3 p = ScreenToWorldPoint({screen.x, screen.y, 0.0f});
  p.z = planeZ;
  return p;
}

glm::mat3 OrthoCamera::WorldToScreenMatrix() const {
  float ppu = PixelsPerUnit();
  glm::mat3 m(1.0f);
  m[0][0] = ppu;
  m[1][1] = ppu;
  m[2][0] = screenSize.x * 0.5f - position.x * ppu;
  m[2][1] = screenSize.y * 0.5f - position.y * ppu;
  return m;
}

}  // namespace qv
