#pragma once
// AudioSystem: keeps the audio device's clock on the world's unscaled time.

#include "engine/core/world.h"

namespace qv {

class AudioSystem : public System {
 public:
  void OnFrameEnd() override { Advance(); }

  /// Moves the device clock up to the world's unscaled time.
  void Advance();
  /// Advance() for the current world's audio system (creating it), so a
  /// clip started or asked about mid-frame sees the time of this frame.
  static void Sync();

 private:
  double last_ = -1.0;
};

}  // namespace qv
