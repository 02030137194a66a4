#pragma once
// AimingLine: the dotted trajectory preview shown while the hero draws harder
// than kMinRate. It simulates the launch of a mass-1 arrow in 0.02 s steps
// under gravity 9.81 — what the physics will do — and marks a point every
// world unit of path, as many as the selected arrow's preview length.

#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace qv {
class LineRenderer;
}

namespace qv::game {

class AimingLine : public Component {
  QV_COMPONENT(AimingLine)

 public:
  /// The preview shows above this draw strength.
  static constexpr float kMinRate = 0.2f;

  Handle<LineRenderer> line;
  /// Full-draw force of the selected hero.
  int maxPower = 0;
  /// Points after the start point.
  int lineLength = 0;

  /// Preview points for an arrow id: 3, 6, 9, 12, 15 for ids 1 to 5; ids 0 and
  /// below take the first, ids above 5 the last.
  static int LineLengthFor(int arrowId);
  /// The preview from `p` along `direction` (unit) at `rate` × `maxPower`: `p`
  /// and then one point per world unit travelled, `count` of them.
  static std::vector<glm::vec3> Points(glm::vec3 p, glm::vec2 direction, float rate, int maxPower,
                                       int count);

  /// Reads the selected hero's force and arrow from the profile.
  void Awake() override;
  /// After the hero has drawn this frame.
  void LateUpdate() override;
};

}  // namespace qv::game
