#pragma once
// Time the main thread spends loading rather than playing: decoding assets, rasterising
// vector art, rendering a text run for the first time, building a scene. The frame-work
// readout keeps frames that did any of it apart from the steady ones, so a first use
// does not pass for the game's per-frame cost.
//
//   { LoadWork::Scope scope; ...decode... }
//
// Nested scopes count once. Each thread keeps its own figure: a loader thread's work
// never lands in a frame.

namespace qv {

class LoadWork {
 public:
  class Scope {
   public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    double start_ = 0;
  };

  struct Taken {
    int scopes = 0;  ///< outermost scopes closed (a short one may measure 0 s)
    double seconds = 0;
  };
  /// This thread's loading since the last call; resets it.
  static Taken Take();
};

}  // namespace qv
