#include "game/combat/aiming_line.h"

#include <glm/glm.hpp>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/render/line_renderer.h"
#include "game/battle/battle_manager.h"
#include "game/combat/hero_ragdoll.h"
#include "game/data/table_manager.h"
#include "game/data/user_data.h"

namespace qv::game {

QV_REGISTER_COMPONENT(AimingLine)

namespace {
// Points of the preview by arrow: the starter arrow shows a short arc, enough to learn
// the curve by; each better arrow shows more of it.
constexpr int kLengths[] = {7, 9, 12, 15, 18};
constexpr float kStep = 0.02f;
constexpr float kGravityStep = 9.81f * kStep;  // 0.1962: the speed gravity takes per step
// A launch with no speed at all still falls; this only guards against a table
// asking for absurd lengths.
constexpr int kMaxSteps = 100000;
}  // namespace

int AimingLine::LineLengthFor(int arrowId) {
  if (arrowId <= 1) return kLengths[0];
  if (arrowId >= 5) return kLengths[4];
  return kLengths[arrowId - 1];
}

std::vector<glm::vec3> AimingLine::Points(glm::vec3 p, glm::vec2 direction, float rate,
                                          int maxPower, int count) {
  std::vector<glm::vec3> out{p};
  glm::vec2 v = direction * rate * float(maxPower) * kStep;
  glm::vec2 at{p.x, p.y};
  float travelled = 0;
  for (int step = 0; int(out.size()) <= count && step < kMaxSteps; ++step) {
    v.y -= kGravityStep;
    glm::vec2 s = v * kStep;
    at += s;
    travelled += glm::length(s);
    if (travelled > 1.0f) {
      out.push_back({at, p.z});
      travelled -= 1.0f;
    }
  }
  return out;
}

void AimingLine::Awake() {
  line = GetComponent<LineRenderer>();
  const UserData& user = UserData::Instance();
  if (auto* heroes = TableManager::Instance().HeroTable())
    if (const HeroRow* row = heroes->GetRow(user.heroId)) maxPower = row->MaxPower;
  lineLength = LineLengthFor(user.arrowId);
}

void AimingLine::LateUpdate() {
  BattleManager* manager = BattleManager::Instance();
  HeroRagdoll* hero = manager ? manager->HeroRagdoll() : nullptr;
  LineRenderer* renderer = line.Get();
  if (!hero || !renderer) return;
  Transform* nocked = hero->arrowTFM.Get();
  if (hero->aimingRate > kMinRate && nocked) {
    glm::vec2 d = hero->NockDirection();
    renderer->SetPositions(Points(nocked->position(), d, hero->aimingRate, maxPower, lineLength));
  } else {
    renderer->SetPositionCount(0);
  }
}

}  // namespace qv::game
