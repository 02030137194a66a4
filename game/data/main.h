#pragma once
// Main: the boot object. On becoming the instance it loads the profile and starts
// loading every data table in the background, as routines on itself; it lives
// (with DontDestroyOnLoad beside it) for the whole run.

#include "engine/core/component.h"

namespace qv::game {

class Main : public Component {
  QV_COMPONENT(Main)

 public:
  static Main* Instance();

  void Awake() override;
  void OnDestroy() override;
};

}  // namespace qv::game
