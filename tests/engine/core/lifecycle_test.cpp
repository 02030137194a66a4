/*
 * Pins down the order of component callbacks by comparing a log of strings with exact lists.
 * Recorder writes to the log through a global pointer that the fixture sets for the length of a
 * test, and its optional hooks let a test create, destroy or deactivate objects in the middle of a
 * callback. Most tests clear the log between steps, so each list shows only what the last step
 * caused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/instantiate.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"

namespace qv {
namespace {

// Null outside a running test. TearDown resets it before the World member is destroyed, so
// callbacks fired by that destruction are not recorded.
std::vector<std::string>* gLog = nullptr;

// Records every callback as "<object>.<callback>".
class Recorder : public Component {
  QV_COMPONENT(Recorder)

 public:
  // Each hook runs after its callback has been logged, so whatever the hook triggers appears later
  // in the log.
  std::function<void(Recorder&)> onAwake, onUpdate;
  void Rec(const char* what) {
    if (gLog) gLog->push_back(gameObject()->name + "." + what);
  }
  void Awake() override {
    Rec("Awake");
    if (onAwake) onAwake(*this);
  }
  void OnEnable() override { Rec("OnEnable"); }
  void Start() override { Rec("Start"); }
  void Update() override {
    Rec("Update");
    if (onUpdate) onUpdate(*this);
  }
  void LateUpdate() override { Rec("LateUpdate"); }
  void FixedUpdate() override { Rec("FixedUpdate"); }
  void OnDisable() override { Rec("OnDisable"); }
  void OnDestroy() override { Rec("OnDestroy"); }
};

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override { gLog = &log; }
  void TearDown() override { gLog = nullptr; }
  std::vector<std::string> log;
  World world;
};

TEST_F(LifecycleTest, OrderOfCallbacksOverFrames) {
  world.time.fixedDeltaTime = 0.02f;
  GameObject* a = GameObject::Create("a");
  a->AddComponent<Recorder>();
  EXPECT_EQ(log, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
  log.clear();
  // The tick is as long as one fixed step, so exactly one FixedUpdate runs, after Start and before
  // Update.
  world.Tick(0.02f);
  EXPECT_EQ(log,
            (std::vector<std::string>{"a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
  log.clear();
  world.Tick(0.01f);  // no fixed step this frame
  EXPECT_EQ(log, (std::vector<std::string>{"a.Update", "a.LateUpdate"}));
  log.clear();
  Destroy(a);
  EXPECT_TRUE(log.empty());  // deferred to the end of the frame
  EXPECT_TRUE(a->IsDestroyPending());
  world.Tick(0.01f);
  // A marked object gets no more updates; it leaves at the end of the frame.
  EXPECT_EQ(log, (std::vector<std::string>{"a.OnDisable", "a.OnDestroy"}));
}

TEST_F(LifecycleTest, ObjectCreatedInAwakeAndDestroyedInUpdate) {
  GameObject* a = GameObject::Create("a");
  Handle<GameObject> child;
  auto* r = a->AddComponent<Recorder>();
  (void)r;
  GameObject* b = GameObject::Create("b");
  // Switched off before the Recorder is added, so adding it does not wake it and there is still
  // time to install the hooks.
  b->SetActive(false);
  auto* rb = b->AddComponent<Recorder>();
  rb->onAwake = [&](Recorder&) {
    GameObject* c = GameObject::Create("c");
    c->AddComponent<Recorder>();
    child = c;
  };
  rb->onUpdate = [&](Recorder& self) { Destroy(self.gameObject()); };
  EXPECT_EQ(log, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
  log.clear();
  // c is created active inside b's Awake, so it wakes and is enabled in full before b gets its own
  // OnEnable.
  b->SetActive(true);  // Awake deferred until first activation
  EXPECT_EQ(log, (std::vector<std::string>{"b.Awake", "c.Awake", "c.OnEnable", "b.OnEnable"}));
  log.clear();
  Handle<GameObject> hb = b;
  // Starts run a, c, b, but updates run a, b, c. b destroys itself in Update and so misses
  // LateUpdate, while c, created by b, carries on.
  world.Tick(0.001f);
  // Start follows OnEnable order: c was enabled inside b's Awake.
  EXPECT_EQ(log, (std::vector<std::string>{"a.Start", "c.Start", "b.Start", "a.Update", "b.Update",
                                           "c.Update", "a.LateUpdate", "c.LateUpdate",
                                           "b.OnDisable", "b.OnDestroy"}));
  EXPECT_FALSE(hb);
  EXPECT_TRUE(child);
}

TEST_F(LifecycleTest, DeactivationReachesChildrenAndHandlesSurviveUntilDestroyed) {
  GameObject* p = GameObject::Create("p");
  GameObject* c = GameObject::Create("c", p->transform());
  c->AddComponent<Recorder>();
  log.clear();
  p->SetActive(false);
  EXPECT_FALSE(c->activeInHierarchy());
  // The child's own flag is left alone, which is why reactivating the parent is enough to bring it
  // back. It then gets OnEnable but no second Awake.
  EXPECT_TRUE(c->activeSelf());
  EXPECT_EQ(log, (std::vector<std::string>{"c.OnDisable"}));
  log.clear();
  p->SetActive(true);
  EXPECT_EQ(log, (std::vector<std::string>{"c.OnEnable"}));
  Handle<Recorder> h = c->GetComponent<Recorder>();
  Destroy(p);
  world.Tick(0.01f);
  EXPECT_FALSE(h);
  EXPECT_EQ(GameObject::Find("p"), nullptr);
}

TEST_F(LifecycleTest, BatchActivationLetsEarlyAwakesFindLaterObjects) {
  GameObject* a = GameObject::Create("a");
  GameObject* b = GameObject::Create("b");
  GameObject* bChild = GameObject::Create("bChild", b->transform());
  a->SetActive(false);
  b->SetActive(false);
  GameObject* seen = nullptr;
  auto* ra = a->AddComponent<Recorder>();
  ra->onAwake = [&](Recorder&) {
    seen = GameObject::Find("b/bChild");
    b->SetActive(false);  // an Awake may switch a later object off again
  };
  bChild->AddComponent<Recorder>();
  log.clear();
  // Both objects are marked active before either wakes, so a's Awake can already find b/bChild;
  // activating them one by one would wake a while b is still off. The flag is checked again when
  // b's turn comes, so switching b off in the meantime keeps its child asleep.
  GameObject::SetActiveTogether({{a, true}, {b, true}});
  EXPECT_EQ(seen, bChild);
  EXPECT_EQ(log, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));  // b never woke
  EXPECT_FALSE(bChild->activeInHierarchy());
}

}  // namespace
QV_REGISTER_COMPONENT(Recorder)
}  // namespace qv
