#pragma once
// Runs the routines of one World. Each routine has a clear life: running
// (suspended on a wait), finished, or stopped; stopped and finished ones
// have their coroutine frame destroyed, never while they are executing.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/handle.h"

namespace qv {

class Component;
class Routine;
struct TimeState;

class RoutineScheduler {
 public:
  explicit RoutineScheduler(TimeState& time);
  ~RoutineScheduler();

  /// Takes the routine and runs it at once up to its first suspension.
  uint64_t Start(Component* owner, Routine routine);
  /// Starts a routine owned by the same component as `parent`.
  uint64_t StartChild(uint64_t parent, Routine routine);
  bool IsRunning(uint64_t id) const;
  void Stop(uint64_t id);
  void StopAll(const Component* owner);
  /// Resumes every routine whose wait is over (once per frame each).
  void ResumeFrame();
  /// Resumes routines waiting for the end of the frame.
  void ResumeEndOfFrame();
  /// Stops everything (world teardown).
  void Clear();
  size_t Count() const { return entries_.size(); }
  int64_t CurrentFrame() const;

 private:
  struct Entry;
  void Resume(Entry& e);
  void Finish(uint64_t id);
  bool Ready(const Entry& e) const;
  void Collect();

  TimeState& time_;
  std::unordered_map<uint64_t, std::unique_ptr<Entry>> entries_;
  std::vector<uint64_t> order_;  // start order: routines resume in the order they began
  uint64_t nextId_ = 1;
  bool needsCollect_ = false;
};

}  // namespace qv
