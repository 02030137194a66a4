/*
 * Drives the objects, components and systems of a world through each frame and controls when they
 * start and when they are freed. A component gets frame callbacks only after RunStarts has set
 * started_, and loses them once destroyPending_ is set. Destroy merely marks and queues;
 * ProcessDestroyQueue frees late in Tick, when the component and system passes that walk the lists
 * are over. DestroyImmediate skips the queue. gCurrent is swapped in around Tick and teardown, so
 * callbacks reach the world that is calling them.
 */
#include "engine/core/world.h"

#include <algorithm>
#include <unordered_set>

#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"

namespace qv {
namespace {
World* gCurrent = nullptr;
}

World::World() : routines_(time) {
  previous_ = gCurrent;
  gCurrent = this;
}

// Objects go first because DestroyNow still calls into routines_, and their callbacks may still
// look up systems. If another world was current, it stays current; otherwise previous_ takes over.
World::~World() {
  World* saved = gCurrent;
  gCurrent = this;  // objects' OnDestroy may read time or find objects
  Clear();
  routines_.Clear();
  systems_.clear();
  gCurrent = (saved == this) ? previous_ : saved;
}

World* World::Current() { return gCurrent; }

void World::Register(GameObject* object, std::unique_ptr<GameObject> owned) {
  objects_.push_back(object);
  owned_.emplace(object, std::move(owned));
}

std::vector<GameObject*> World::RootObjects() const {
  std::vector<GameObject*> roots;
  for (GameObject* go : objects_)
    if (!go->transform()->parent()) roots.push_back(go);
  return roots;
}

void World::QueueStart(Component* c) {
  if (!c->started_) pendingStart_.emplace_back(c);
}

void World::RunStarts() {
  // Start may add components or objects that need Start too: drain fully.
  while (!pendingStart_.empty()) {
    // Taking the batch out lets Start queue more components without disturbing the loop over it.
    auto batch = std::move(pendingStart_);
    pendingStart_.clear();
    for (auto& h : batch) {
      Component* c = h.Get();
      // A component skipped here has already left the queue, so it starts only if QueueStart is
      // called for it again.
      if (!c || c->started_ || c->destroyPending_ || !c->isActiveAndEnabled()) continue;
      c->started_ = true;
      c->Start();
    }
  }
}

void World::CallComponents(void (Component::*fn)()) {
  // Index loops: callbacks may create objects and components (appended, and
  // they wait for their Start); removal only happens at the end of the frame.
  for (size_t i = 0; i < objects_.size(); ++i) {
    GameObject* go = objects_[i];
    if (!go->activeInHierarchy() || go->IsDestroyPending()) continue;
    auto& comps = go->components_;
    for (size_t k = 0; k < comps.size(); ++k) {
      Component* c = comps[k].get();
      if (c->started_ && c->enableCalled_ && !c->destroyPending_) (c->*fn)();
      // The callback just run may have deactivated its own object; the remaining components then
      // miss this pass.
      if (!go->activeInHierarchy()) break;
    }
  }
}

void World::CallSystems(void (System::*fn)()) {
  // Indexing stays valid when a callback adds a system through GetSystem; the new one joins the
  // same pass.
  for (size_t s = 0; s < systems_.size(); ++s) (systems_[s].get()->*fn)();
}

void World::Tick(float dt) {
  World* saved = gCurrent;
  gCurrent = this;
  if (dt < 0) dt = 0;
  // Numbered at the start: work queued between frames belongs to the last one.
  ++time.frameCount;
  time.unscaledDeltaTime = dt;
  time.unscaledTime += dt;
  time.realtimeSinceStartup += dt;
  // The cap limits scaled time only. With maximumDeltaTime 0.1 and timeScale 2, a dt of 0.5 gives
  // deltaTime 0.2, while the unscaled clocks advance by 0.5.
  float scaled = std::min(dt, time.maximumDeltaTime) * time.timeScale;
  time.deltaTime = scaled;
  time.time += scaled;

  Input::BeginFrame();
  Resources::Update();
  RunStarts();

  // Fixed steps follow scaled time: none while paused.
  while (time.fixedTime + time.fixedDeltaTime <= time.time + 1e-9) {
    // With fixedDeltaTime 0.02, fixedTime 0.02 and time 0.065, two steps run, to 0.04 and 0.06;
    // the remaining 0.005 counts toward a later frame. The 1e-9 slack keeps rounding from
    // postponing a step that is just due.
    time.fixedTime += time.fixedDeltaTime;
    time.inFixedStep = true;
    CallComponents(&Component::FixedUpdate);
    CallSystems(&System::OnFixedStep);
    time.inFixedStep = false;
    RunStarts();
  }

  RunStarts();
  CallComponents(&Component::Update);
  routines_.ResumeFrame();
  CallSystems(&System::OnUpdate);
  CallSystems(&System::OnAnimate);
  CallComponents(&Component::LateUpdate);
  CallSystems(&System::OnRender);
  routines_.ResumeEndOfFrame();
  CallSystems(&System::OnEndOfFrame);

  // Delayed destruction runs on scaled time, like everything that must stop in a pause.
  if (!delayedDestroy_.empty()) {
    std::vector<Delayed> due;
    std::erase_if(delayedDestroy_, [&](const Delayed& d) {
      if (d.due <= time.time) {
        due.push_back(d);
        return true;
      }
      return false;
    });
    for (auto& d : due) {
      if (GameObject* go = d.object.Get()) Destroy(go);
      if (Component* c = d.component.Get()) Destroy(c);
    }
  }
  ProcessDestroyQueue();
  CallSystems(&System::OnFrameEnd);
  if (!frameEndCalls_.empty()) {
    // Calls queued by these calls land in the emptied list and wait for the next frame's end.
    auto calls = std::move(frameEndCalls_);
    frameEndCalls_.clear();
    for (auto& fn : calls) fn();
    ProcessDestroyQueue();
  }
  gCurrent = saved;
}

void World::Destroy(GameObject* object, float delay) {
  if (!object || object->destroyPending_) return;
  if (delay > 0) {
    // The object is not marked yet, so it keeps running until due. With several requests, the
    // earliest wins.
    delayedDestroy_.push_back({time.time + delay, object, {}});
    return;
  }
  // Mark the subtree now so Find and GetComponent stop seeing it this frame.
  std::vector<GameObject*> stack{object};
  while (!stack.empty()) {
    GameObject* go = stack.back();
    stack.pop_back();
    go->destroyPending_ = true;
    for (Transform* c : go->transform()->children()) stack.push_back(c->gameObject());
  }
  // Only the root is queued, since DestroyNow collects the subtree again, including children
  // attached since.
  destroyQueue_.emplace_back(object);
}

void World::Destroy(Component* component, float delay) {
  if (!component || component->destroyPending_) return;
  if (dynamic_cast<Transform*>(component)) {
    QV_LOG_WARN("a Transform cannot be destroyed; destroy its GameObject");
    return;
  }
  if (delay > 0) {
    delayedDestroy_.push_back({time.time + delay, {}, component});
    return;
  }
  component->destroyPending_ = true;  // no more updates, lookups or tween writes this frame
  componentDestroyQueue_.emplace_back(component);
}

void World::ProcessDestroyQueue() {
  // OnDestroy may destroy more: loop until quiet, with a bound against ping-pong.
  for (int round = 0; round < 64; ++round) {
    if (destroyQueue_.empty() && componentDestroyQueue_.empty()) return;
    // Components queued by the callbacks below wait for the next round, but objects queued by them
    // still go in this one, because destroyQueue_ is taken afterwards.
    auto comps = std::move(componentDestroyQueue_);
    componentDestroyQueue_.clear();
    for (auto& h : comps)
      if (Component* c = h.Get()) DestroyComponentNow(c);
    auto objs = std::move(destroyQueue_);
    destroyQueue_.clear();
    for (auto& h : objs)
      if (GameObject* go = h.Get()) DestroyNow(go);
  }
  QV_LOG_ERROR("destruction did not settle after 64 rounds");
}

void World::DestroyComponentNow(Component* c) {
  GameObject* go = c->gameObject();
  c->destroyPending_ = true;
  if (c->enableCalled_) {
    c->enableCalled_ = false;
    c->OnDisable();
  }
  routines_.StopAll(c);
  if (c->awoken_) c->OnDestroy();
  auto& v = go->components_;
  // Searched only after the callbacks, which may have changed the vector; erasing the entry frees
  // the component.
  auto it = std::find_if(v.begin(), v.end(), [c](auto& p) { return p.get() == c; });
  if (it != v.end()) v.erase(it);
}

void World::DestroyNow(GameObject* object) {
  // Children first in the list so each OnDestroy still finds its parent.
  std::vector<GameObject*> subtree;
  std::vector<GameObject*> stack{object};
  while (!stack.empty()) {
    GameObject* go = stack.back();
    stack.pop_back();
    subtree.push_back(go);
    go->destroyPending_ = true;
    const auto& ch = go->transform()->children();
    // Pushing in reverse keeps sibling order: A with children B and C, and D under B, gives A, B,
    // D, C.
    for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back((*it)->gameObject());
  }
  for (GameObject* go : subtree) {
    for (size_t i = 0; i < go->components_.size(); ++i) {
      Component* c = go->components_[i].get();
      if (c->enableCalled_) {
        c->enableCalled_ = false;
        c->OnDisable();
      }
      routines_.StopAll(c);
    }
  }
  // By now the whole subtree is disabled, and nothing is freed until the last loop, so OnDestroy
  // can still reach relatives.
  for (GameObject* go : subtree) {
    for (size_t i = 0; i < go->components_.size(); ++i) {
      Component* c = go->components_[i].get();
      c->destroyPending_ = true;
      if (c->awoken_ && dynamic_cast<Transform*>(c) == nullptr) c->OnDestroy();
    }
  }
  // The surviving parent must drop its link, or it would keep a pointer to a freed child.
  object->transform()->DetachFromParent();
  std::unordered_set<GameObject*> doomedSet(subtree.begin(), subtree.end());
  std::erase_if(objects_, [&](GameObject* go) { return doomedSet.count(go) > 0; });
  // Backwards, so children are freed before their parents. Links are cut first, so an object's
  // teardown cannot follow them to relatives already freed.
  for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
    GameObject* go = *it;
    go->transform()->children_.clear();
    go->transform()->parent_ = nullptr;
    auto owned = owned_.find(go);
    if (owned != owned_.end()) {
      std::unique_ptr<GameObject> doomed = std::move(owned->second);
      owned_.erase(owned);
      doomed.reset();
    }
  }
}

void World::DestroyImmediate(GameObject* object) {
  if (!object) return;
  object->destroyPending_ = true;
  DestroyNow(object);
}

void World::DestroyNonPersistent() {
  // RootObjects returns a copy, so objects_ can shrink during the loop. Only the root's flag
  // counts: a persistent child goes with its non-persistent root.
  for (GameObject* root : RootObjects())
    if (!root->persistent_) DestroyImmediate(root);
}

void World::Clear() {
  for (GameObject* root : RootObjects()) DestroyImmediate(root);
}

}  // namespace qv
