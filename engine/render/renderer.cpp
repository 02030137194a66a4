/*
 * Registers a renderer with its world's RenderSystem on enable and removes it on disable or
 * destruction, so the system is not left with a dangling pointer.
 */
#include "engine/render/renderer.h"

#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/render/render_system.h"

namespace qv {

Renderer::~Renderer() {
  if (system_) system_->Remove(this);
}

void Renderer::Reflect(Reflector& r) {
  r.Field("sortingLayerName", sortingLayerName);
  r.Field("sortingOrder", sortingOrder);
}

void Renderer::OnEnable() {
  // Enabling again while registered, or without a world, does nothing.
  if (system_ || !world()) return;
  system_ = &world()->GetSystem<RenderSystem>();
  system_->Add(this);
}

void Renderer::OnDisable() {
  if (system_) system_->Remove(this);
  system_ = nullptr;
}

}  // namespace qv
