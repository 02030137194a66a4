// A battle's physics: 4 collapsed rag dolls of 12 hinged bodies each on the
// ground and 100 arrows in flight (trigger boxes, each doing its per-step
// linecast and turning along its velocity). The same scene is built twice —
// through the engine's components and directly in Box2D — and stepped alike,
// so the engine's cost over the raw step (transform sync, contact events,
// layer filter) shows as the ratio. Budget: 1.3×.
//
// Every 150 steps the rag dolls stand up again and arrows that left the field
// are loosed again, so the scene keeps moving instead of falling asleep.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/core/world.h"
#include "engine/physics/box_collider2d.h"
#include "engine/physics/circle_collider2d.h"
#include "engine/physics/hinge_joint2d.h"
#include "engine/physics/physics2d.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody2d.h"

namespace qv {
namespace {

constexpr float kDt = 0.02f;
constexpr int kRagdolls = 4;
constexpr int kArrows = 100;
// 150 steps of 0.02 s are 3 s of simulated time.
constexpr int kResetEvery = 150;

// One row describes one body, and both scenes build from the same rows, so a change here alters
// both alike. A parent's row must come before its children's, because the builders look the parent
// up among the bodies already made.
struct PartSpec {
  const char* name;
  int parent;       // index in the table, -1 for the fighter root
  glm::vec2 local;  // position relative to the parent
  glm::vec2 size;   // box; x only for the round head
  bool circle;
  glm::vec2 anchor;  // hinge point in the part's own space
  // Not used for the row without a parent, which gets no hinge.
  float lo, hi;      // hinge limits, degrees
};

// Pelvis, chest, head, two two-piece arms, two two-piece legs, and the bow.
const PartSpec kParts[] = {
    {"pelvis", -1, {0, 0}, {0.5f, 0.3f}, false, {0, 0}, 0, 0},
    {"chest", 0, {0, 0.55f}, {0.5f, 0.8f}, false, {0, -0.4f}, -20, 20},
    {"head", 1, {0, 0.65f}, {0.25f, 0}, true, {0, -0.25f}, -30, 30},
    {"armUL", 1, {-0.35f, 0.1f}, {0.15f, 0.5f}, false, {0, 0.25f}, -90, 90},
    {"armLL", 3, {0, -0.5f}, {0.12f, 0.5f}, false, {0, 0.25f}, -120, 0},
    {"armUR", 1, {0.35f, 0.1f}, {0.15f, 0.5f}, false, {0, 0.25f}, -90, 90},
    {"armLR", 5, {0, -0.5f}, {0.12f, 0.5f}, false, {0, 0.25f}, -120, 0},
    {"legUL", 0, {-0.15f, -0.45f}, {0.18f, 0.6f}, false, {0, 0.3f}, -60, 60},
    {"legLL", 7, {0, -0.6f}, {0.15f, 0.6f}, false, {0, 0.3f}, 0, 120},
    {"legUR", 0, {0.15f, -0.45f}, {0.18f, 0.6f}, false, {0, 0.3f}, -60, 60},
    {"legLR", 9, {0, -0.6f}, {0.15f, 0.6f}, false, {0, 0.3f}, 0, 120},
    {"bow", 6, {0, -0.3f}, {0.05f, 1.0f}, false, {0, 0}, -10, 10},
};
constexpr int kPartCount = int(sizeof(kParts) / sizeof(kParts[0]));

// The fighters stand at x = -12, -4, 4 and 12. The lowest leg box is centred at y = -3.45 and ends
// at -3.75, which is 0.75 above the ground's top at -4.5, so each fighter starts with a short
// fall.
glm::vec2 FighterRoot(int i) { return {-12.0f + 8.0f * float(i), -2.4f}; }

glm::vec2 PartWorld(int fighter, int part) {
  glm::vec2 p = FighterRoot(fighter);
  for (int k = part; k >= 0; k = kParts[k].parent) p += kParts[k].local;
  return p;
}

struct ArrowStart {
  glm::vec2 pos;
  float angle;  // radians
};
// Depends on the index alone, so both scenes loose identical arrows on every run. The hundred
// starts form a grid of ten by ten, x from -16 to -13.3 and y from -3 to 1.5. The angles are whole
// degrees from 15 to 59: arrow 1 gets 52, and arrow 2 gets 15 + 74 % 45 = 44.
ArrowStart ArrowLaunch(int i) {
  return {{-16.0f + 0.3f * float(i % 10), -3.0f + 0.5f * float(i / 10)},
          glm::radians(15.0f + float((i * 37) % 45))};
}
constexpr float kLaunchForce = 1000.0f;  // a full draw: 20 u/s on a mass-1 arrow
const glm::vec2 kArrowSize{0.8f, 0.05f};

// Arrows are triggers, so the ground does not stop them and they fall through to y = -6. The left
// side needs no test at launch, since all angles point to the right.
bool ArrowGone(glm::vec2 p) { return p.y < -6.0f || p.x > 18.0f; }

// ---- the engine's scene -------------------------------------------------------

constexpr int kArrowLayer = 8, kGroundLayer = 11, kPartLayer = 15;

// Everything pointed to here lives in `world`. The parts are stored fighter after fighter in table
// order, which lets StandUp find a part's row from its index.
struct EngineScene {
  World world;
  PhysicsSystem* physics = nullptr;
  std::vector<Transform*> parts;  // kRagdolls × kPartCount
  std::vector<Rigidbody2D*> partBodies;
  std::vector<Transform*> arrows;
  std::vector<Rigidbody2D*> arrowBodies;
  std::vector<glm::vec2> lastArrowPos;
  int steps = 0;
  int hits = 0;

  EngineScene() {
    Layers::SetName(kArrowLayer, "HeroArrow");
    Layers::SetName(kGroundLayer, "Ground");
    Layers::SetName(kPartLayer, "Ragdoll");
    // The layer rules are shared by the whole process, so they start from a known state before the
    // two exceptions are added. Arrows ignore arrows and parts ignore parts, even those of another
    // fighter; RawScene says the same with its mask bits.
    Physics2D::ResetLayerMatrix();
    Physics2D::IgnoreLayerCollision(kArrowLayer, kArrowLayer);
    Physics2D::IgnoreLayerCollision(kPartLayer, kPartLayer);
    physics = &world.GetSystem<PhysicsSystem>();

    GameObject* ground = GameObject::Create("ground");
    ground->SetLayer(kGroundLayer);
    ground->transform()->SetPosition({0, -5, 0});
    ground->AddComponent<BoxCollider2D>()->SetSize({40, 1});

    for (int f = 0; f < kRagdolls; ++f) {
      GameObject* root = GameObject::Create("fighter");
      root->transform()->SetPosition(glm::vec3(FighterRoot(f), 0));
      // This fighter's bodies by table row, so that s.parent can be used directly as the index.
      std::vector<Rigidbody2D*> own;
      for (const PartSpec& s : kParts) {
        Transform* parent = s.parent < 0 ? root->transform() : own[size_t(s.parent)]->transform();
        GameObject* go = GameObject::Create(s.name, parent);
        go->SetLayer(kPartLayer);
        go->transform()->SetLocalPosition(glm::vec3(s.local, 0));
        if (s.circle)
          go->AddComponent<CircleCollider2D>()->SetRadius(s.size.x);
        else
          go->AddComponent<BoxCollider2D>()->SetSize(s.size);
        auto* rb = go->AddComponent<Rigidbody2D>();
        // The pelvis has no hinge and its root object has no body, so the whole figure is free to
        // fall.
        if (s.parent >= 0) {
          auto* hinge = go->AddComponent<HingeJoint2D>();
          hinge->SetConnectedBody(own[size_t(s.parent)]);
          hinge->SetAnchor(s.anchor);
          hinge->SetUseLimits(true);
          hinge->SetLimits({s.lo, s.hi});
        }
        own.push_back(rb);
        parts.push_back(go->transform());
        partBodies.push_back(rb);
      }
    }
    for (int i = 0; i < kArrows; ++i) {
      GameObject* go = GameObject::Create("arrow");
      go->SetLayer(kArrowLayer);
      auto* box = go->AddComponent<BoxCollider2D>();
      box->SetSize(kArrowSize);
      box->SetIsTrigger(true);
      auto* rb = go->AddComponent<Rigidbody2D>();
      arrows.push_back(go->transform());
      arrowBodies.push_back(rb);
      // Makes room for this arrow's entry, which Loose writes by index.
      lastArrowPos.emplace_back(0.0f);
      Loose(i);
    }
  }
  // The layer names and the collision matrix outlive the scene, so they are put back for whatever
  // runs next.
  ~EngineScene() {
    Physics2D::ResetLayerMatrix();
    Layers::ResetToDefaults();
  }

  void Loose(int i) {
    ArrowStart a = ArrowLaunch(i);
    arrows[size_t(i)]->SetPosition(glm::vec3(a.pos, 0));
    arrows[size_t(i)]->SetRotation(glm::angleAxis(a.angle, glm::vec3(0, 0, 1)));
    // The old speed must go before the push, or a reused arrow would fly faster or slower than a
    // new one.
    arrowBodies[size_t(i)]->SetVelocity({0, 0});
    arrowBodies[size_t(i)]->AddForce(kLaunchForce *
                                     glm::vec2(std::cos(a.angle), std::sin(a.angle)));
    // Without this the next linecast would sweep from where the arrow left the field back to its
    // start and count false hits.
    lastArrowPos[size_t(i)] = a.pos;
  }

  // Returns every part to its offset from its parent with no rotation. As the root objects stay
  // where they were created, this restores the standing pose. Velocities are cleared so the fall
  // starts from rest.
  void StandUp() {
    for (size_t k = 0; k < parts.size(); ++k) {
      const PartSpec& s = kParts[k % kPartCount];
      parts[k]->SetLocalPosition(glm::vec3(s.local, 0));
      parts[k]->SetLocalRotation(glm::quat(1, 0, 0, 0));
      partBodies[k]->SetVelocity({0, 0});
      partBodies[k]->SetAngularVelocity(0);
    }
  }

  // What the arrows' own per-step code does, then the physics step.
  void Step() {
    // Counting up first puts the resets on steps 150, 300 and so on, not on the very first step.
    if (++steps % kResetEvery == 0) StandUp();
    // Clears the arrows' own bit, so neither the arrow's own box nor another arrow can count as a
    // hit.
    const uint32_t mask = Physics2D::AllLayers & ~(1u << kArrowLayer);
    for (int i = 0; i < kArrows; ++i) {
      Transform* t = arrows[size_t(i)];
      glm::vec2 now(t->position());
      if (ArrowGone(now)) {
        Loose(i);
        continue;
      }
      // Tests the whole path since the last step: at 20 units a second an arrow covers 0.4 units
      // per step, more than the width of most limbs.
      if (Physics2D::Linecast(lastArrowPos[size_t(i)], now, mask)) ++hits;
      lastArrowPos[size_t(i)] = now;
      glm::vec2 v = arrowBodies[size_t(i)]->velocity();
      // With no velocity there is no direction, and atan2(0, 0) would turn the arrow level.
      if (v.x != 0 || v.y != 0)
        t->SetRotation(glm::angleAxis(std::atan2(v.y, v.x), glm::vec3(0, 0, 1)));
    }
    physics->Step(kDt);
  }
};

// ---- the same scene in Box2D alone ----------------------------------------------

constexpr uint16_t kGroundBit = 1, kPartBit = 2, kArrowBit = 4;

// Mirrors EngineScene body for body from the same table and launch function, so the two times can
// be compared. The b2World owns the bodies; the vectors only point to them.
struct RawScene {
  b2World world{b2Vec2(0, -9.81f)};
  std::vector<b2Body*> parts;
  std::vector<b2Body*> arrows;
  std::vector<b2Vec2> lastArrowPos;
  int steps = 0;
  int hits = 0;

  RawScene() {
    b2BodyDef gd;
    gd.position.Set(0, -5);
    b2Body* ground = world.CreateBody(&gd);
    b2PolygonShape gs;
    // Box2D takes half sizes, so this is the engine scene's ground of 40 by 1.
    gs.SetAsBox(20, 0.5f);
    b2FixtureDef gf;
    gf.shape = &gs;
    gf.filter.categoryBits = kGroundBit;
    ground->CreateFixture(&gf);

    for (int f = 0; f < kRagdolls; ++f) {
      std::vector<b2Body*> own;
      for (int k = 0; k < kPartCount; ++k) {
        const PartSpec& s = kParts[k];
        // Box2D bodies have no parent transform, so the offsets are resolved to world positions
        // here.
        glm::vec2 w = PartWorld(f, k);
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.position.Set(w.x, w.y);
        bd.angularDamping = 0.05f;  // the engine's default angular drag
        b2Body* b = world.CreateBody(&bd);
        // The shapes can be locals because CreateFixture makes its own copy.
        b2PolygonShape box;
        b2CircleShape circle;
        b2FixtureDef fd;
        float area;
        if (s.circle) {
          circle.m_radius = s.size.x;
          fd.shape = &circle;
          area = b2_pi * s.size.x * s.size.x;
        } else {
          box.SetAsBox(0.5f * s.size.x, 0.5f * s.size.y);
          fd.shape = &box;
          area = s.size.x * s.size.y;
        }
        // Box2D derives mass from density times area: the pelvis covers 0.5 × 0.3 = 0.15, so its
        // density is about 6.67.
        fd.density = 1.0f / area;  // mass 1, as the engine's default explicit mass
        fd.friction = 0.4f;
        fd.filter.categoryBits = kPartBit;
        // Leaves out kPartBit, so parts never collide with each other.
        fd.filter.maskBits = kGroundBit | kArrowBit;
        b->CreateFixture(&fd);
        if (s.parent >= 0) {
          b2Body* p = own[size_t(s.parent)];
          b2RevoluteJointDef jd;
          jd.bodyA = p;
          jd.bodyB = b;
          // Adding the local anchor to the world position works only because the bodies are still
          // unrotated. For the chest it gives 0.55 - 0.4 = 0.15 above the pelvis's centre, exactly
          // its top edge.
          b2Vec2 anchor(w.x + s.anchor.x, w.y + s.anchor.y);
          jd.localAnchorA = p->GetLocalPoint(anchor);
          jd.localAnchorB.Set(s.anchor.x, s.anchor.y);
          jd.enableLimit = true;
          // The table holds degrees, while Box2D expects radians.
          jd.lowerAngle = glm::radians(s.lo);
          jd.upperAngle = glm::radians(s.hi);
          world.CreateJoint(&jd);
        }
        own.push_back(b);
        parts.push_back(b);
      }
    }
    for (int i = 0; i < kArrows; ++i) {
      b2BodyDef bd;
      bd.type = b2_dynamicBody;
      bd.angularDamping = 0.05f;
      b2Body* b = world.CreateBody(&bd);
      b2PolygonShape box;
      box.SetAsBox(0.5f * kArrowSize.x, 0.5f * kArrowSize.y);
      b2FixtureDef fd;
      fd.shape = &box;
      fd.density = 1.0f / (kArrowSize.x * kArrowSize.y);
      // A sensor notices overlaps but is not pushed back, as the engine's trigger boxes.
      fd.isSensor = true;
      fd.filter.categoryBits = kArrowBit;
      fd.filter.maskBits = kGroundBit | kPartBit;
      b->CreateFixture(&fd);
      arrows.push_back(b);
      lastArrowPos.emplace_back(0.0f, 0.0f);
      Loose(i);
    }
  }

  void Loose(int i) {
    ArrowStart a = ArrowLaunch(i);
    b2Body* b = arrows[size_t(i)];
    b->SetTransform(b2Vec2(a.pos.x, a.pos.y), a.angle);
    b->SetLinearVelocity(b2Vec2_zero);
    b->SetAngularVelocity(0);
    // The last argument wakes the body; Box2D drops a force applied to a sleeping one.
    b->ApplyForceToCenter(kLaunchForce * b2Vec2(std::cos(a.angle), std::sin(a.angle)), true);
    lastArrowPos[size_t(i)] = b2Vec2(a.pos.x, a.pos.y);
  }

  void StandUp() {
    for (size_t k = 0; k < parts.size(); ++k) {
      // Splits the flat index into fighter and row: with 12 parts, index 14 is fighter 1, row 2,
      // the head.
      glm::vec2 w = PartWorld(int(k) / kPartCount, int(k) % kPartCount);
      parts[k]->SetTransform(b2Vec2(w.x, w.y), 0);
      parts[k]->SetLinearVelocity(b2Vec2_zero);
      parts[k]->SetAngularVelocity(0);
      // Moving a body and zeroing its velocity does not wake it, so a part that had fallen asleep
      // would stay hanging in the standing pose.
      parts[k]->SetAwake(true);
    }
  }

  // Box2D calls this for fixtures along the ray in no fixed order. Returning -1 skips a fixture,
  // and returning the fraction shortens the ray to that point. Only whether something was struck
  // matters here, not what.
  struct FirstHit final : b2RayCastCallback {
    bool hit = false;
    float ReportFixture(b2Fixture* f, const b2Vec2&, const b2Vec2&, float fraction) override {
      if (f->GetFilterData().categoryBits & kArrowBit) return -1;
      hit = true;
      return fraction;
    }
  };

  void Step() {
    if (++steps % kResetEvery == 0) StandUp();
    for (int i = 0; i < kArrows; ++i) {
      b2Body* b = arrows[size_t(i)];
      b2Vec2 now = b->GetPosition();
      if (ArrowGone({now.x, now.y})) {
        Loose(i);
        continue;
      }
      // Box2D asserts on a ray of no length, which would occur on the first step, when each arrow
      // is still at its launch point.
      if (b2DistanceSquared(now, lastArrowPos[size_t(i)]) > 0) {
        FirstHit cb;
        world.RayCast(&cb, lastArrowPos[size_t(i)], now);
        // Adds 0 or 1, so an arrow counts at most once per step however many fixtures its path
        // crosses.
        hits += cb.hit;
      }
      lastArrowPos[size_t(i)] = now;
      b2Vec2 v = b->GetLinearVelocity();
      // Keeps the position and changes only the angle. A newly built arrow has no velocity until
      // the world steps, so it keeps its launch angle.
      if (v.x != 0 || v.y != 0) b->SetTransform(now, std::atan2(v.y, v.x));
    }
    // 8 velocity and 3 position iterations; changing them changes the cost that the ratio is
    // measured against.
    world.Step(kDt, 8, 3);
  }
};

// Runs both scenes for 0.4 s of simulated time before timing. Equal step counts also keep their
// StandUp calls on the same turn.
void Warm(EngineScene& e, RawScene& r) {
  for (int i = 0; i < 20; ++i) {
    e.Step();
    r.Step();
  }
}

void BM_BattlePhysics_Engine(benchmark::State& state) {
  EngineScene scene;
  for (int i = 0; i < 20; ++i) scene.Step();
  for (auto _ : state) scene.Step();
  state.counters["bodies"] = scene.physics->bodyCount();
  state.counters["hits/step"] = benchmark::Counter(scene.hits, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BattlePhysics_Engine)->Unit(benchmark::kMicrosecond);

void BM_BattlePhysics_RawBox2D(benchmark::State& state) {
  RawScene scene;
  for (int i = 0; i < 20; ++i) scene.Step();
  for (auto _ : state) scene.Step();
  state.counters["bodies"] = scene.world.GetBodyCount();
  state.counters["hits/step"] = benchmark::Counter(scene.hits, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BattlePhysics_RawBox2D)->Unit(benchmark::kMicrosecond);

// Both scenes stepped in turn, each timed on its own, so drift in the machine's
// speed hits them alike; the counters give both times and their ratio.
void BM_BattlePhysics_Ratio(benchmark::State& state) {
  EngineScene engine;
  RawScene raw;
  Warm(engine, raw);
  using Clock = std::chrono::steady_clock;
  double engineSeconds = 0, rawSeconds = 0;
  // The benchmark's own time covers both scenes together; the separate figures come from the
  // counters below.
  for (auto _ : state) {
    auto t0 = Clock::now();
    engine.Step();
    // Ends the engine's interval and starts the raw one, so no time falls between the two.
    auto t1 = Clock::now();
    raw.Step();
    auto t2 = Clock::now();
    engineSeconds += std::chrono::duration<double>(t1 - t0).count();
    rawSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  double n = double(state.iterations());
  // Total seconds over the iterations, as microseconds per step: 0.5 s over 1000 steps gives 500.
  state.counters["engine_us"] = engineSeconds / n * 1e6;
  state.counters["raw_us"] = rawSeconds / n * 1e6;
  state.counters["ratio"] = rawSeconds > 0 ? engineSeconds / rawSeconds : 0;
}
BENCHMARK(BM_BattlePhysics_Ratio)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The whole engine frame around the same scene (a 60 Hz frame runs a fixed
// step most frames), for the battle-frame budget.
void BM_BattlePhysics_EngineFrame(benchmark::State& state) {
  EngineScene scene;
  for (int i = 0; i < 20; ++i) scene.Step();
  // The physics step is called directly, so every measured frame pays for exactly one.
  for (auto _ : state) {
    scene.Step();
    scene.world.Tick(0.0f);  // the rest of a frame: no further fixed step
  }
}
BENCHMARK(BM_BattlePhysics_EngineFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
