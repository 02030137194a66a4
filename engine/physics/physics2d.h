#pragma once
// Physics2D: scene queries and the layer collision matrix, named as in Unity.
//
// Queries run against the current World's physics as of its last step
// (colliders added since are included; transforms moved since are not).
// A collider that contains the start of a ray is not reported by it
// (Box2D's rule); use OverlapPoint for that case.

#include <cstdint>
#include <filesystem>
#include <limits>
#include <vector>

#include <glm/glm.hpp>

namespace qv {

class Collider2D;
class Rigidbody2D;
class Transform;

/// Result of a ray or line cast. Empty (false) when nothing was hit.
/// The pointers are valid for the current frame only.
struct RaycastHit2D {
  Collider2D* collider = nullptr;
  Rigidbody2D* rigidbody = nullptr;  ///< the collider's attached body, or null
  Transform* transform = nullptr;    ///< the collider's transform
  glm::vec2 point{0.0f};
  glm::vec2 normal{0.0f};  ///< surface normal at the point, facing the ray
  float distance = 0;      ///< from the origin, world units
  float fraction = 0;      ///< 0..1 along the cast segment
  explicit operator bool() const { return collider != nullptr; }
};

/// Whether a query reports trigger colliders.
enum class QueryTriggers { UseGlobal, Collide, Ignore };

class Physics2D {
 public:
  static constexpr uint32_t AllLayers = 0xffffffffu;
  static constexpr uint32_t IgnoreRaycastLayer = 1u << 2;
  static constexpr uint32_t DefaultRaycastLayers = ~IgnoreRaycastLayer;
  static constexpr float Infinity = std::numeric_limits<float>::infinity();

  /// Gravity of the current world's physics, (0, -9.81) unless changed.
  static glm::vec2 gravity();
  static void SetGravity(glm::vec2 g);

  /// Default for QueryTriggers::UseGlobal: true, triggers are hit (as in Unity).
  static bool queriesHitTriggers();
  static void SetQueriesHitTriggers(bool value);

  /// First collider along the ray within `distance`, on a layer in `layerMask`.
  static RaycastHit2D Raycast(glm::vec2 origin, glm::vec2 direction, float distance = Infinity,
                              uint32_t layerMask = DefaultRaycastLayers,
                              QueryTriggers triggers = QueryTriggers::UseGlobal);
  /// Every collider along the ray, nearest first (one hit per collider).
  static std::vector<RaycastHit2D> RaycastAll(glm::vec2 origin, glm::vec2 direction,
                                              float distance = Infinity,
                                              uint32_t layerMask = DefaultRaycastLayers,
                                              QueryTriggers triggers = QueryTriggers::UseGlobal);
  /// First collider on the segment start → end.
  static RaycastHit2D Linecast(glm::vec2 start, glm::vec2 end,
                               uint32_t layerMask = DefaultRaycastLayers,
                               QueryTriggers triggers = QueryTriggers::UseGlobal);
  static std::vector<RaycastHit2D> LinecastAll(glm::vec2 start, glm::vec2 end,
                                               uint32_t layerMask = DefaultRaycastLayers,
                                               QueryTriggers triggers = QueryTriggers::UseGlobal);
  /// A collider containing the point, or null.
  static Collider2D* OverlapPoint(glm::vec2 point, uint32_t layerMask = DefaultRaycastLayers,
                                  QueryTriggers triggers = QueryTriggers::UseGlobal);
  static std::vector<Collider2D*> OverlapPointAll(
      glm::vec2 point, uint32_t layerMask = DefaultRaycastLayers,
      QueryTriggers triggers = QueryTriggers::UseGlobal);

  // ---- layer collision matrix (project-wide, like Layers) ----

  /// Stops (or restarts) contacts between two layers; takes effect at the next step.
  static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
  static bool GetIgnoreLayerCollision(int layer1, int layer2);
  /// Bit i set: `layer` collides with layer i.
  static uint32_t GetLayerCollisionMask(int layer);
  /// Reads the matrix from a JSON file (format documented in content/physics.json):
  ///   {"ignoreAll": [names], "onlyWith": {name: [names]}, "ignore": [[a, b], ...]}
  /// Layer names resolve through Layers, so load the layer names first. On a
  /// read or parse error the matrix is left as it was and false is returned;
  /// unknown layer names are logged and skipped.
  static bool LoadLayerMatrix(const std::filesystem::path& file);
  /// Every layer collides with every layer.
  static void ResetLayerMatrix();
};

}  // namespace qv
