/*
 * Holds a polyline's points and style, loads and saves them by reflection, and on Draw passes them
 * to DrawList::AddLine as world-space points with a LineStyle. Culling, dashes and mesh building
 * happen there.
 */
#include "engine/render/line_renderer.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/transform.h"

namespace qv {

QV_REGISTER_COMPONENT(LineRenderer)

void LineRenderer::SetPositionCount(int count) { positions.resize(size_t(std::max(count, 0))); }

void LineRenderer::SetPosition(int index, const glm::vec3& position) {
  if (index < 0 || index >= positionCount()) {
    QV_LOG_WARN("line point " << index << " out of range (" << positionCount() << " points) on "
                              << name());
    return;
  }
  positions[size_t(index)] = position;
}

glm::vec3 LineRenderer::GetPosition(int index) const {
  // Unlike SetPosition, a bad index is not logged and simply reads as the origin.
  if (index < 0 || index >= positionCount()) return glm::vec3(0.0f);
  return positions[size_t(index)];
}

void LineRenderer::Reflect(Reflector& r) {
  Renderer::Reflect(r);
  r.Field("positions", positions);
  r.Field("useWorldSpace", useWorldSpace);
  r.Field("startWidth", startWidth);
  r.Field("endWidth", endWidth);
  r.Field("widthMultiplier", widthMultiplier);
  // "color" is a load-only shorthand for both ends; the sentinel tells whether it was there.
  if (r.IsLoading()) {
    // Must be read before the two end colours, so that a file giving "color" and "endColor" keeps
    // its own end. Red still at -1 means the key set nothing.
    Color both(-1, -1, -1, -1);
    r.Field("color", both);
    if (both.r >= 0) startColor = endColor = both;
  }
  r.Field("startColor", startColor);
  r.Field("endColor", endColor);
  r.Field("dotted", dotted);
  r.Field("dashLength", dashLength);
  r.Field("gapLength", gapLength);
}

void LineRenderer::Draw(DrawList& list, const OrthoCamera& camera) {
  if (positions.size() < 2) return;
  LineStyle style;
  // The multiplier goes into the temporary style only, so the stored widths stay as set.
  style.startWidth = startWidth * widthMultiplier;
  style.endWidth = endWidth * widthMultiplier;
  style.startColor = startColor;
  style.endColor = endColor;
  style.dotted = dotted;
  style.dashLength = dashLength;
  style.gapLength = gapLength;
  if (useWorldSpace) {
    list.AddLine(positions, style, camera);
    return;
  }
  const glm::mat4& m = transform()->localToWorldMatrix();
  // Points are transformed into a copy, leaving `positions` local; widths are not scaled by the
  // matrix.
  std::vector<glm::vec3> world(positions.size());
  for (size_t i = 0; i < positions.size(); ++i)
    world[i] = glm::vec3(m * glm::vec4(positions[i], 1));
  list.AddLine(world, style, camera);
}

}  // namespace qv
