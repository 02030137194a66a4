#pragma once
// Background: shows the background of the current battle mode and hides the others.

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace qv::game {

class Background : public Component {
  QV_COMPONENT(Background)

 public:
  Handle<GameObject> gameBackground_Level;
  Handle<GameObject> gameBackground_Hunter;
  Handle<GameObject> gameBackground_Apple;
  Handle<GameObject> gameBackground_PVP;
  Handle<GameObject> gameBackground_Endless;

  void Reflect(Reflector& r) override;
  /// Before the first frame: only UserData.mode's background is on.
  void Start() override;
};

}  // namespace qv::game
