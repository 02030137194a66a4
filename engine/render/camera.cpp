/*
 * Registers the camera with the world's RenderSystem while enabled, and converts between screen
 * and world points. Each conversion builds a new OrthoCamera from the current position, size and
 * screen, so there is no cached projection to invalidate.
 */
#include "engine/render/camera.h"

#include "engine/core/registry.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"

namespace qv {

QV_REGISTER_COMPONENT(Camera)

Camera::~Camera() {
  if (system_) system_->Remove(this);
}

Camera* Camera::main() {
  World* w = World::Current();
  if (!w) return nullptr;
  // The system may not exist, in which case there is no main camera.
  RenderSystem* s = w->FindSystem<RenderSystem>();
  return s ? s->MainCamera() : nullptr;
}

OrthoCamera Camera::projection() const {
  OrthoCamera p;
  p.position = transform()->position();
  p.orthographicSize = orthographicSize;
  p.screenSize = Screen::size();
  return p;
}

float Camera::aspect() const { return projection().aspect(); }
int Camera::pixelWidth() const { return Screen::width(); }
int Camera::pixelHeight() const { return Screen::height(); }

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
  return projection().WorldToScreenPoint(world);
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& screen) const {
  return projection().ScreenToWorldPoint(screen);
}

Ray Camera::ScreenPointToRay(const glm::vec2& screen) const {
  return projection().ScreenPointToRay(screen);
}

void Camera::Reflect(Reflector& r) {
  r.Field("orthographicSize", orthographicSize);
  r.Field("backgroundColor", backgroundColor);
  r.Field("depth", depth);
}

void Camera::OnEnable() {
  // A set system_ means already registered, so a repeated call does not add the camera twice.
  if (system_ || !world()) return;
  system_ = &world()->GetSystem<RenderSystem>();
  system_->Add(this);
}

void Camera::OnDisable() {
  if (system_) system_->Remove(this);
  // Cleared so the destructor does not remove it again and OnEnable can register it anew.
  system_ = nullptr;
}

}  // namespace qv
