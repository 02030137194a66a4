#pragma once
// Renderer: base of the components the render system draws in world space.
//
// An enabled renderer on an active object is drawn every frame, ordered by
// sorting layer, then sortingOrder, then depth (larger z further back).

#include <string>

#include "engine/core/component.h"
#include "engine/render/draw_list.h"
#include "engine/render/ortho_camera.h"

namespace qv {

class RenderSystem;

class Renderer : public Component {
 public:
  ~Renderer() override;

  std::string sortingLayerName = "Default";
  int sortingOrder = 0;

  void Reflect(Reflector& r) override;
  void OnEnable() override;
  void OnDisable() override;

  /// Adds this renderer's triangles for the camera (render system).
  virtual void Draw(DrawList& list, const OrthoCamera& camera) = 0;

 private:
  RenderSystem* system_ = nullptr;  // where it is registered while enabled
};

}  // namespace qv
