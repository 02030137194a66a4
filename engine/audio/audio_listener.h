#pragma once
// AudioListener: the global controls of everything heard.
//
// As in Unity the controls are static; the component exists so that scenes
// can carry one (on the camera) and it has no other effect.

#include "engine/core/component.h"

namespace qv {

class AudioListener : public Component {
  QV_COMPONENT(AudioListener)

 public:
  /// Overall volume 0..1.
  static float volume();
  static void SetVolume(float value);
  /// Pauses every sound (and the time that ends clips) until unpaused.
  static bool pause();
  static void SetPause(bool value);
};

}  // namespace qv
