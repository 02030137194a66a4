#pragma once
// Unity-shaped time: read through the statics, owned by the current World.

#include <cstdint>

namespace qv {

struct TimeState {
  float deltaTime = 0;  ///< scaled; fixedDeltaTime inside FixedUpdate
  float unscaledDeltaTime = 0;
  float timeScale = 1;  ///< 0 pauses: no fixed steps, scaled waits stop
  float fixedDeltaTime = 0.02f;
  float maximumDeltaTime = 1.0f / 3.0f;  ///< caps the scaled time one frame may simulate
  double time = 0;                       ///< scaled seconds since the world started
  double unscaledTime = 0;
  double fixedTime = 0;
  double realtimeSinceStartup = 0;
  int64_t frameCount = 0;  ///< number of the frame running (or last run)
  bool inFixedStep = false;
};

class Time {
 public:
  static float deltaTime();
  static float unscaledDeltaTime();
  static float timeScale();
  static void SetTimeScale(float scale);
  static float fixedDeltaTime();
  static float time();
  static float unscaledTime();
  static double fixedTime();
  static float realtimeSinceStartup();
  static int64_t frameCount();
  /// The whole state of the current world (tests).
  static TimeState& State();
};

}  // namespace qv
