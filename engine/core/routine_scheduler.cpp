/*
 * Runs coroutines frame by frame on behalf of their owning components. Start takes over the
 * coroutine frame, stores it in an entry and runs it to its first suspension; awaiters leave a
 * wait in the promise, and Ready reads that wait during ResumeFrame to decide when to continue.
 * Finishing or stopping destroys the frame, but the entry stays until Collect, so references held
 * further up the call stack remain valid. Handle lookups go through the current World, while
 * suspending goes through the promise's scheduler.
 */
#include "engine/core/routine_scheduler.h"

#include <algorithm>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"
#include "engine/core/world.h"

namespace qv {

// Held by unique_ptr in the map, so an Entry reference survives a rehash when a resumed routine
// starts others.
struct RoutineScheduler::Entry {
  uint64_t id = 0;
  Handle<Component> owner;
  Routine::Handle h;
  bool running = false;  // inside resume(): its frame must not be destroyed now
  bool stopped = false;
  bool done = false;
  int64_t lastResumeFrame = -1;
  uint64_t parent = 0;
};

RoutineScheduler::RoutineScheduler(TimeState& time) : time_(time) {}
RoutineScheduler::~RoutineScheduler() { Clear(); }

int64_t RoutineScheduler::CurrentFrame() const { return time_.frameCount; }

uint64_t RoutineScheduler::Start(Component* owner, Routine routine) {
  Routine::Handle h = routine.Release();
  // An empty routine yields 0, which no entry uses because ids begin at 1.
  if (!h) return 0;
  if (!owner || !owner->gameObject() || !owner->gameObject()->activeInHierarchy() ||
      owner->gameObject()->IsDestroyPending()) {
    QV_LOG_WARN("routine not started: its object is inactive or being destroyed");
    h.destroy();
    return 0;
  }
  auto e = std::make_unique<Entry>();
  e->id = nextId_++;
  e->owner = owner;
  e->h = h;
  h.promise().scheduler = this;
  h.promise().id = e->id;
  Entry& ref = *e;
  entries_.emplace(ref.id, std::move(e));
  order_.push_back(ref.id);
  // The entry is registered before this first run, because the routine may start children or be
  // stopped meanwhile, and both look it up by id. It may already be done when the id is returned.
  Resume(ref);
  return ref.id;
}

uint64_t RoutineScheduler::StartChild(uint64_t parent, Routine routine) {
  auto it = entries_.find(parent);
  Component* owner = it == entries_.end() ? nullptr : it->second->owner.Get();
  uint64_t id = Start(owner, std::move(routine));
  // A child that finished inside Start still has its entry here, since only Collect removes
  // entries. A refused start returns 0 and finds none, so the awaiting parent carries on at once.
  if (auto c = entries_.find(id); c != entries_.end()) c->second->parent = parent;
  return id;
}

bool RoutineScheduler::IsRunning(uint64_t id) const {
  auto it = entries_.find(id);
  return it != entries_.end() && !it->second->done && !it->second->stopped;
}

void RoutineScheduler::Resume(Entry& e) {
  e.running = true;
  e.lastResumeFrame = time_.frameCount;
  e.h.promise().wait = {};
  e.h.resume();
  e.running = false;
  if (e.h.done()) {
    e.done = true;
    e.h.destroy();
    e.h = {};
    needsCollect_ = true;
  } else if (e.stopped) {
    // Stop only marks a routine that is executing. Its code runs on to the next suspension, and
    // the frame is destroyed here.
    e.h.destroy();
    e.h = {};
    needsCollect_ = true;
  }
}

void RoutineScheduler::Stop(uint64_t id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  Entry& e = *it->second;
  if (e.done || e.stopped) return;
  e.stopped = true;
  needsCollect_ = true;
  // A routine waiting on a child takes the child down with it.
  if (e.h && e.h.promise().wait.kind == RoutineWait::Kind::Routine) {
    // Awaiting a RoutineHandle does not make a routine the parent, so stopping the waiter leaves
    // such an awaited routine running.
    uint64_t child = e.h.promise().wait.routine;
    auto c = entries_.find(child);
    if (c != entries_.end() && c->second->parent == id) Stop(child);
  }
  if (!e.running && e.h) {
    // The handle is emptied first: destroying the frame runs destructors of its locals, which may
    // call back into the scheduler.
    auto h = std::exchange(e.h, {});
    h.destroy();
  }
}

void RoutineScheduler::StopAll(const Component* owner) {
  // Ids are gathered first because Stop can run destructors that change entries_. Sorting restores
  // start order, which the unordered map does not keep.
  std::vector<uint64_t> ids;
  for (auto& [id, e] : entries_)
    if (e->owner.Get() == owner && !e->done && !e->stopped) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  for (uint64_t id : ids) Stop(id);
}

bool RoutineScheduler::Ready(const Entry& e) const {
  if (e.done || e.stopped || e.running || !e.h) return false;
  const RoutineWait& w = e.h.promise().wait;
  // Tested ahead of the once-per-frame rule, so a parent that already ran this frame can still
  // continue when its child ends.
  if (w.kind == RoutineWait::Kind::Routine) return !IsRunning(w.routine);
  if (e.lastResumeFrame >= time_.frameCount) return false;  // once per frame
  switch (w.kind) {
    case RoutineWait::Kind::None:
    case RoutineWait::Kind::NextFrame: return time_.frameCount > w.frame;
    case RoutineWait::Kind::EndOfFrame: return false;
    // With time at 2.0, Seconds(0.5f) sets until to 2.5 and resumes on the first later frame whose
    // time has reached it. Seconds(0) still waits one frame.
    case RoutineWait::Kind::ScaledTime: return time_.frameCount > w.frame && time_.time >= w.until;
    case RoutineWait::Kind::RealTime:
      return time_.frameCount > w.frame && time_.realtimeSinceStartup >= w.until;
    case RoutineWait::Kind::Predicate: return time_.frameCount > w.frame && w.predicate();
    case RoutineWait::Kind::Routine: break;
  }
  return false;
}

void RoutineScheduler::ResumeFrame() {
  // Iterates over a copy because resumed routines may append to order_. Those newcomers already
  // had their first run in Start.
  std::vector<uint64_t> snapshot = order_;
  // Several passes so that a parent resumes in the frame its child finished.
  for (bool progress = true; progress;) {
    progress = false;
    for (uint64_t id : snapshot) {
      auto it = entries_.find(id);
      if (it == entries_.end()) continue;
      Entry& e = *it->second;
      if (e.done || e.stopped) continue;
      Component* owner = e.owner.Get();
      if (!owner || owner->gameObject()->IsDestroyPending() ||
          !owner->gameObject()->activeInHierarchy()) {
        Stop(id);
        continue;
      }
      if (Ready(e)) {
        Resume(e);
        // If routine 1 awaits routine 2, the first pass skips 1 and finishes 2; this flag then
        // brings a second pass in which 1 resumes.
        progress = true;
      }
    }
  }
  Collect();
}

void RoutineScheduler::ResumeEndOfFrame() {
  // A single pass over a copy: a routine that awaits EndOfFrame again waits for the next call.
  std::vector<uint64_t> snapshot = order_;
  for (uint64_t id : snapshot) {
    auto it = entries_.find(id);
    if (it == entries_.end()) continue;
    Entry& e = *it->second;
    if (e.done || e.stopped || !e.h || e.running) continue;
    if (e.h.promise().wait.kind != RoutineWait::Kind::EndOfFrame) continue;
    Component* owner = e.owner.Get();
    if (!owner || owner->gameObject()->IsDestroyPending()) {
      Stop(id);
      continue;
    }
    Resume(e);
  }
  Collect();
}

void RoutineScheduler::Collect() {
  if (!needsCollect_) return;
  needsCollect_ = false;
  std::erase_if(order_, [this](uint64_t id) {
    auto it = entries_.find(id);
    if (it == entries_.end()) return true;
    Entry& e = *it->second;
    // A stopped routine that is still executing keeps its entry; Resume sets needsCollect_ again
    // once the frame is destroyed.
    if ((e.done || e.stopped) && !e.running && !e.h) {
      entries_.erase(it);
      return true;
    }
    return false;
  });
}

void RoutineScheduler::Clear() {
  for (uint64_t id : std::vector<uint64_t>(order_)) Stop(id);
  needsCollect_ = true;
  Collect();
}

// Logging without rethrowing lets the coroutine reach its final suspension, so Resume marks it
// done and a waiting parent continues as after a normal end.
void Routine::promise_type::unhandled_exception() {
  try {
    std::rethrow_exception(std::current_exception());
  } catch (const std::exception& ex) {
    QV_LOG_ERROR("routine ended by an exception: " << ex.what());
  } catch (...) {
    QV_LOG_ERROR("routine ended by an unknown exception");
  }
}

bool RoutineHandle::IsRunning() const {
  World* w = World::Current();
  return w && id_ && w->routines().IsRunning(id_);
}

bool RoutineHandle::Awaiter::await_ready() const noexcept {
  World* w = World::Current();
  return !w || !w->routines().IsRunning(id);
}

bool RoutineHandle::Awaiter::await_suspend(
    std::coroutine_handle<Routine::promise_type> h) noexcept {
  RoutineWait w;
  w.kind = RoutineWait::Kind::Routine;
  w.frame = h.promise().scheduler->CurrentFrame();
  w.routine = id;
  h.promise().wait = std::move(w);
  return true;
}

namespace detail {
void WaitAwaiter::await_suspend(std::coroutine_handle<Routine::promise_type> h) noexcept {
  // Stamped on suspension; Ready compares it with the current frame so that timed and predicate
  // waits last until a later one.
  wait.frame = h.promise().scheduler->CurrentFrame();
  h.promise().wait = std::move(wait);
}
}  // namespace detail

namespace {
detail::WaitAwaiter Wait(RoutineWait::Kind kind, double until = 0) {
  detail::WaitAwaiter a;
  a.wait.kind = kind;
  a.wait.until = until;
  return a;
}
}  // namespace

detail::WaitAwaiter NextFrame() { return Wait(RoutineWait::Kind::NextFrame); }
detail::WaitAwaiter EndOfFrame() { return Wait(RoutineWait::Kind::EndOfFrame); }

detail::WaitAwaiter Seconds(float s) {
  // The deadline is fixed when Seconds is called, not when its result is awaited.
  return Wait(RoutineWait::Kind::ScaledTime, Time::State().time + double(s));
}

detail::WaitAwaiter RealSeconds(float s) {
  return Wait(RoutineWait::Kind::RealTime, Time::State().realtimeSinceStartup + double(s));
}

detail::WaitAwaiter Until(std::function<bool()> pred) {
  // The ready flag stays false, so the predicate is first tested on a later frame even if it
  // already holds.
  auto a = Wait(RoutineWait::Kind::Predicate);
  a.wait.predicate = std::move(pred);
  return a;
}

}  // namespace qv
