#pragma once
// Routines: C++20 coroutines owned by a component, resumed once per frame.
//
//   Routine Blink(Handle<SpriteRenderer> sprite, int times) {  // state by value
//     for (int i = 0; i < times; ++i) {
//       co_await Seconds(0.5f);
//       if (!sprite) co_return;
//       sprite->SetEnabled(!sprite->enabled());
//     }
//   }
//   StartRoutine(Blink(renderer, 3));
//
// Pass state by value: a coroutine lambda's captures dangle once the lambda
// object is gone (g++ 12), and references dangle across frames. Member
// function routines are fine: the owner outlives its routines.

#include <concepts>
#include "engine/core/coroutine.h"
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace qv {

class RoutineScheduler;

/// What a suspended routine waits for.
struct RoutineWait {
  enum class Kind { None, NextFrame, EndOfFrame, ScaledTime, RealTime, Predicate, Routine };
  Kind kind = Kind::None;
  double until = 0;                 // ScaledTime / RealTime
  int64_t frame = 0;                // frame it suspended in
  std::function<bool()> predicate;  // Predicate (also async operations)
  uint64_t routine = 0;             // Routine: id of the awaited routine
};

class Routine {
 public:
  struct promise_type {
    RoutineWait wait;
    RoutineScheduler* scheduler = nullptr;
    uint64_t id = 0;
    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  ~Routine() { Reset(); }

  /// Hands the coroutine frame to a scheduler.
  Handle Release() { return std::exchange(handle_, {}); }
  bool valid() const { return bool(handle_); }

  /// `co_await Child()` starts the child on the same owner at once and
  /// waits until it has finished.
  struct Awaiter {
    Routine& child;
    bool await_ready() const noexcept { return !child.valid(); }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> parent);
    void await_resume() const noexcept {}
  };
  Awaiter operator co_await() & { return {*this}; }
  Awaiter operator co_await() && { return {*this}; }

 private:
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

/// Names a routine that a component started; reads as finished once it ended.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(uint64_t id) : id_(id) {}
  uint64_t id() const { return id_; }
  /// True while the routine has neither finished nor been stopped.
  bool IsRunning() const;
  explicit operator bool() const { return IsRunning(); }

  struct Awaiter {
    uint64_t id;
    bool await_ready() const noexcept;
    bool await_suspend(std::coroutine_handle<Routine::promise_type> h) noexcept;
    void await_resume() const noexcept {}
  };
  /// Waits until that routine has ended.
  Awaiter operator co_await() const { return {id_}; }

 private:
  uint64_t id_ = 0;
};

// ---- awaitables ------------------------------------------------------------

namespace detail {
struct WaitAwaiter {
  RoutineWait wait;
  bool ready = false;
  bool await_ready() const noexcept { return ready; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) noexcept;
  void await_resume() const noexcept {}
};
}  // namespace detail

/// Resumes on the next frame (Unity's `yield return null`).
detail::WaitAwaiter NextFrame();
/// Resumes at the end of this frame, after rendering.
detail::WaitAwaiter EndOfFrame();
/// Waits `seconds` of scaled game time (stops while paused).
detail::WaitAwaiter Seconds(float seconds);
/// Waits `seconds` of real time, whatever the time scale.
detail::WaitAwaiter RealSeconds(float seconds);
/// Resumes on the first frame (checked once per frame) on which `pred` holds.
detail::WaitAwaiter Until(std::function<bool()> pred);

/// Anything with `bool IsDone() const` (web requests, async loads) can be awaited.
template <class T>
concept AsyncOperation = requires(const T& t) {
  { t.IsDone() } -> std::convertible_to<bool>;
};

template <AsyncOperation T>
detail::WaitAwaiter operator co_await(std::shared_ptr<T> op) {
  detail::WaitAwaiter a;
  a.ready = !op || op->IsDone();
  a.wait.kind = RoutineWait::Kind::Predicate;
  a.wait.predicate = [op] { return op->IsDone(); };
  return a;
}

}  // namespace qv

#include "engine/core/routine_scheduler.h"

namespace qv {

template <class P>
bool Routine::Awaiter::await_suspend(std::coroutine_handle<P> parent) {
  auto& pp = parent.promise();
  uint64_t childId = pp.scheduler->StartChild(pp.id, std::move(child));
  if (!pp.scheduler->IsRunning(childId)) return false;  // finished at once: carry on
  pp.wait = {};
  pp.wait.kind = RoutineWait::Kind::Routine;
  pp.wait.frame = pp.scheduler->CurrentFrame();
  pp.wait.routine = childId;
  return true;
}

}  // namespace qv
