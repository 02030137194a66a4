#pragma once
// Weak, generation-checked reference to a GameObject or Component.
//
// Hold a Handle, never a raw pointer, across frames: in a delayed call, a
// routine or a field. Once the object is destroyed the handle reads as empty.

#include <cstdint>
#include <functional>
#include <type_traits>

#include "engine/core/object.h"

namespace qv {

template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* p) {  // NOLINT(google-explicit-constructor): handles stand in for pointers
    if (p) {
      slot_ = static_cast<const Object*>(p)->Slot();
      gen_ = static_cast<const Object*>(p)->Generation();
    }
  }
  template <class U>
  requires std::is_base_of_v<T, U> Handle(const Handle<U>& other)
      : Handle(other.Get()) {}  // NOLINT

  /// The object, or null once it is gone.
  T* Get() const {
    Object* o = Object::FromSlot(slot_, gen_);
    return o ? static_cast<T*>(o) : nullptr;
  }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool IsNull() const { return Get() == nullptr; }
  void Reset() { slot_ = gen_ = 0; }

  /// Identity comparison: two handles to the same object (alive or not).
  friend bool operator==(const Handle& a, const Handle& b) {
    return a.slot_ == b.slot_ && a.gen_ == b.gen_;
  }
  friend bool operator==(const Handle& a, const T* p) { return a.Get() == p; }
  uint64_t Id() const { return (uint64_t(slot_) << 32) | gen_; }

 private:
  uint32_t slot_ = 0;
  uint32_t gen_ = 0;
};

}  // namespace qv

template <class T>
struct std::hash<qv::Handle<T>> {
  size_t operator()(const qv::Handle<T>& h) const { return std::hash<uint64_t>{}(h.Id()); }
};
