#pragma once
// NetPlayer: the opponent's fighter in the duel. It has no input of its own:
// online it replays the opponent's aim and shots as they arrive; in auto play
// it drags a virtual touch from its own position away from the player's fighter
// and lets go. Its arrows fly on the enemy-arrow layer; its death goes to the
// battle framework. Arrows are unlimited.

#include <string>

#include <glm/vec3.hpp>

#include "game/combat/ragdoll.h"

namespace qv::game {

class HeroRow;

class NetPlayer : public Ragdoll {
  QV_COMPONENT(NetPlayer)

 public:
  /// A simulated draw's end travels this fast, whatever the hero row says.
  static constexpr float kAutoAimSpeed = 6.0f;

  const HeroRow* Data = nullptr;
  /// The opponent's turn (set by the duel).
  bool IsMyRound = false;
  /// Simulated play instead of network replay.
  bool autoPlay = false;
  /// Arm rotation to show; only z is set, from the opponent's aim.
  glm::vec3 eulerAngles{0.0f};
  /// A received shot waits to be fired.
  bool bShot = false;
  std::string arrowPath = "Texture2D/Arrow";

  void Reflect(Reflector& r) override;

  void Appear() override;
  void Aiming() override;
  void AddPhysArrow() override;
  void Die() override;

  /// Shows the opponent aiming.
  void NetAiming(float aimRate, float aimAngle);
  /// Hands over a shot, fired on the next frame of its turn.
  void NetShot(float aimRate, float aimAngle);
  /// Begins one simulated aim-and-shoot.
  void AimStart();

  /// The slow and freeze count-down; the A key starts a simulated aim (testing aid).
  void Update() override;
  /// Replay or simulated drag, after animation.
  void LateUpdate() override;
};

}  // namespace qv::game
