#pragma once
// PostTimer: the back key and the menu's request watch.
//
// The back key (escape) asks the host for its quit dialog. The watch: a request arms it
// (isPost, and OnTimeUp when the request has something to say on no answer) and disarms
// it when its transfer ends. A request still outstanding postLimit seconds after it was
// armed runs OnTimeUp once and the watch disarms itself; the time is real time, so a
// paused game still times out. OnTimeUp is dropped whenever the watch disarms, so a
// later request armed without an action never runs an earlier request's one.
//
// One instance lives at a time: a second one removes its own object.

#include <functional>

#include "engine/core/component.h"

namespace qv::game {

class PostTimer : public Component {
  QV_COMPONENT(PostTimer)

 public:
  /// The live watch, or null.
  static PostTimer* Instance();

  bool isPost = false;
  /// Seconds the outstanding request has waited.
  float timer = 0.0f;
  float postLimit = 10.0f;
  std::function<void()> OnTimeUp;

  /// Marks a request outstanding; a non-empty action replaces OnTimeUp.
  void Arm(std::function<void()> onTimeUp = {});
  /// The request ended: not outstanding, timer back to 0, no action.
  void Disarm();

  void Reflect(Reflector& r) override;
  void Awake() override;
  void Update() override;
  void OnDestroy() override;
};

}  // namespace qv::game
