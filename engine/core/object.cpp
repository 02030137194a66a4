#include "engine/core/object.h"

#include <vector>

#include "engine/core/log.h"

namespace qv {
namespace {

struct SlotEntry {
  Object* object = nullptr;
  uint32_t generation = 1;
};

// Main thread only, like every game object.
struct SlotTable {
  std::vector<SlotEntry> slots{SlotEntry{}};  // slot 0 stays empty: a default handle is null
  std::vector<uint32_t> freeList;
  size_t live = 0;
};

// Never destroyed: objects held by other statics (cached prefabs, a world in a global) die
// during static destruction, in whatever order those statics were made, and each still
// frees its slot here.
SlotTable& Table() {
  static SlotTable* table = new SlotTable;
  return *table;
}

}  // namespace

Object::Object() {
  auto& t = Table();
  if (!t.freeList.empty()) {
    slot_ = t.freeList.back();
    t.freeList.pop_back();
  } else {
    slot_ = uint32_t(t.slots.size());
    t.slots.push_back({});
  }
  t.slots[slot_].object = this;
  generation_ = t.slots[slot_].generation;
  ++t.live;
}

Object::~Object() {
  auto& t = Table();
  auto& e = t.slots[slot_];
  QV_ASSERT(e.object == this);
  e.object = nullptr;
  ++e.generation;
  if (e.generation == 0) e.generation = 1;  // 0 is never a live generation
  t.freeList.push_back(slot_);
  --t.live;
}

Object* Object::FromSlot(uint32_t slot, uint32_t generation) {
  auto& t = Table();
  if (slot == 0 || slot >= t.slots.size()) return nullptr;
  const auto& e = t.slots[slot];
  return e.generation == generation ? e.object : nullptr;
}

size_t Object::LiveCount() { return Table().live; }

}  // namespace qv
