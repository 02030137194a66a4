#pragma once
// Base of everything a Handle can point at: game objects and components.
//
// Every live Object owns a slot in one table. A slot's generation changes
// when its object dies, so a stale handle (slot, generation) reads as empty
// instead of dangling.

#include <cstdint>
#include <string>

namespace qv {

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  /// Unique while the object lives; never reused for another live object.
  uint64_t GetInstanceId() const { return (uint64_t(slot_) << 32) | generation_; }
  uint32_t Slot() const { return slot_; }
  uint32_t Generation() const { return generation_; }

  /// Looks up a live object; null when the slot was freed or reused.
  static Object* FromSlot(uint32_t slot, uint32_t generation);
  static Object* FromInstanceId(uint64_t id) {
    return FromSlot(uint32_t(id >> 32), uint32_t(id & 0xffffffffu));
  }

  /// Number of live objects (tests, leak checks).
  static size_t LiveCount();

 private:
  uint32_t slot_ = 0;
  uint32_t generation_ = 0;
};

}  // namespace qv
