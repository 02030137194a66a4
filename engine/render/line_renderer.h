#pragma once
// LineRenderer: a thick polyline, solid or dotted.
//
// Points are world positions, or local to the object with useWorldSpace
// off. Widths are world units (the object's scale does not change them),
// running from start to end by length.

#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/color.h"
#include "engine/render/renderer.h"

namespace qv {

class LineRenderer : public Renderer {
  QV_COMPONENT(LineRenderer)

 public:
  std::vector<glm::vec3> positions;
  bool useWorldSpace = true;
  float startWidth = 1.0f;
  float endWidth = 1.0f;
  /// Scales both widths.
  float widthMultiplier = 1.0f;
  Color startColor = Color::White();
  Color endColor = Color::White();
  bool dotted = false;
  /// World units of each dash, and of each gap (0: as long as a dash).
  float dashLength = 0.2f;
  float gapLength = 0.0f;

  int positionCount() const { return int(positions.size()); }
  /// Unity's positionCount setter: new points start at the origin; 0 draws nothing.
  void SetPositionCount(int count);
  /// Out-of-range indices are ignored (logged).
  void SetPosition(int index, const glm::vec3& position);
  glm::vec3 GetPosition(int index) const;
  void SetPositions(std::vector<glm::vec3> points) { positions = std::move(points); }
  /// Sets the colour at both ends.
  void SetColor(const Color& c) { startColor = endColor = c; }

  /// In data files "color" sets both ends; "startColor"/"endColor" override it.
  void Reflect(Reflector& r) override;
  void Draw(DrawList& list, const OrthoCamera& camera) override;
};

}  // namespace qv
