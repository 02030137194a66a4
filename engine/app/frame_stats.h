#pragma once
// Frame-time readout: the wall time from one frame's start to the next, summed up over
// a window of a few seconds (mean, 95th percentile, worst). The application writes each
// window to the log at debug level and shows the last one in an overlay that a key
// (F3) switches on and off.

#include <optional>
#include <string>
#include <vector>

#include "engine/render/render_system.h"

namespace qv {

class Texture;

class FrameStats {
 public:
  struct Summary {
    int frames = 0;
    double seconds = 0;  ///< the window's length
    double meanMs = 0, p95Ms = 0, worstMs = 0;
  };

  explicit FrameStats(double windowSeconds = 5.0) : window_(windowSeconds) {}

  /// Adds one frame's time; the window's summary once it is full (and a new one starts).
  std::optional<Summary> Add(double frameSeconds);
  /// The frames of the window filling now.
  Summary Partial() const;

  /// "frame time over 5.0 s: mean 16.7 ms, p95 17.1 ms, worst 24.0 ms (300 frames)".
  static std::string Describe(const Summary& s);

 private:
  Summary Summarize() const;
  double window_;
  double sum_ = 0;
  std::vector<double> samples_;
};

/// The last frames' game work — update and draw-list build, the device's drawing and
/// presenting left out — as percentiles, for comparing builds on one machine. Frames
/// that loaded something (LoadWork) are kept apart: a first use is not the steady cost.
class FrameWork {
 public:
  struct Percentiles {
    int frames = 0;
    double p50Ms = 0, p95Ms = 0;
  };
  static constexpr size_t kFrames = 1800;
  void Add(double milliseconds, bool loading = false);
  /// The steady frames'.
  Percentiles Summary() const;
  /// The frames that loaded.
  Percentiles LoadingSummary() const;
  void Reset();

 private:
  struct Ring {
    std::vector<double> samples;
    size_t next = 0;
    void Add(double ms);
    Percentiles Summary() const;
  };
  Ring steady_, loading_;
};

/// The readout on screen, in the top-left corner over everything else.
class FrameTimeOverlay : public RenderOverlay {
 public:
  bool shown = false;
  /// The text to show from now on (redrawn only when it changes).
  void SetText(std::string text);
  int overlayOrder() const override { return 1000; }
  void DrawOverlay(DrawList& list, glm::vec2 screenSize) override;

 private:
  std::string text_;
  std::shared_ptr<Texture> texture_;
  bool dirty_ = false;
};

}  // namespace qv
