#pragma once
// Camera: the orthographic view of the world, placed by its object.
//
// Looks along +z from its object's position; its rotation is ignored.
// Screen points are pixels from the bottom-left corner (see OrthoCamera).
// Only the main camera draws.

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/render/ortho_camera.h"
#include "engine/render/ray.h"

namespace qv {

class RenderSystem;

class Camera : public Component {
  QV_COMPONENT(Camera)

 public:
  ~Camera() override;

  /// Half of the visible height in world units.
  float orthographicSize = 5.0f;
  Color backgroundColor = Color::FromBytes(49, 77, 121);
  /// Among several cameras, the lowest depth is preferred as main after the tag.
  float depth = 0.0f;

  /// The first enabled camera on an active object tagged "MainCamera", else
  /// the first enabled one; null when there is none.
  static Camera* main();

  float aspect() const;
  int pixelWidth() const;
  int pixelHeight() const;
  /// The projection at the current position and screen size.
  OrthoCamera projection() const;

  glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
  glm::vec3 ScreenToWorldPoint(const glm::vec3& screen) const;
  Ray ScreenPointToRay(const glm::vec2& screen) const;

  void Reflect(Reflector& r) override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  RenderSystem* system_ = nullptr;
};

}  // namespace qv
