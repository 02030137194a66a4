#pragma once
// DrawList: the triangles of one frame, built on the CPU, drawn by a RenderDevice.
//
// Positions are screen pixels (origin bottom-left, y up, as OrthoCamera
// gives them). Objects are placed by the full 2D affine of their world
// matrix (x and y of its first, second and fourth columns), so mirroring,
// a half turn about y and non-uniform scale under rotation (shear) all draw
// as the transform says. Consecutive triangles with the same texture share
// a batch.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/color.h"
#include "engine/render/color32.h"
#include "engine/render/ortho_camera.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"

namespace qv {

struct DrawVertex {
  glm::vec2 position{0.0f};  ///< screen pixels
  Color32 color;
  glm::vec2 uv{0.0f};  ///< 0..1 over the batch's raster
};

struct DrawBatch {
  std::shared_ptr<TextureRaster> raster;  ///< null: untextured, vertex colours only
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
};

/// How a thick polyline looks. Widths are world units.
struct LineStyle {
  float startWidth = 0.1f;
  float endWidth = 0.1f;
  Color startColor = Color::White();
  Color endColor = Color::White();
  bool dotted = false;
  float dashLength = 0.2f;  ///< world units of each dash
  float gapLength = 0.0f;   ///< between dashes; 0 or less means dashLength
};

/// The 2D affine (x, y rows) of a world matrix as a homogeneous 3x3.
glm::mat3 AffineFromWorld(const glm::mat4& world);

/// A sprite's corners in world x, y and their uvs over the natural texture:
/// the rect's bottom-left, bottom-right, top-right, top-left. Flips mirror
/// about the pivot.
struct SpriteQuad {
  std::array<glm::vec2, 4> position;
  std::array<glm::vec2, 4> uv;
};
SpriteQuad SpriteWorldQuad(const Sprite& sprite, const glm::mat4& world, bool flipX, bool flipY);

class DrawList {
 public:
  /// A sprite under a world matrix, tinted. Skipped when off screen or fully transparent.
  void AddSprite(const Sprite& sprite, const glm::mat4& world, Color tint, bool flipX, bool flipY,
                 const OrthoCamera& camera);

  /// A thick polyline through world points (their z is ignored); fewer than
  /// two distinct points draw nothing. Width and colour run from start to end
  /// by length; joints are mitred.
  void AddLine(std::span<const glm::vec3> points, const LineStyle& style,
               const OrthoCamera& camera);

  /// A quad in screen pixels (bottom-left, bottom-right, top-right, top-left)
  /// with uvs over the texture's natural size; a null texture fills with `color`.
  /// Vector art is rasterised for the quad's screen pixels per texel (along its more
  /// magnified axis), or for `rasterScale` when given (a stretched slice of a framed
  /// picture is drawn at its corners' scale).
  void AddQuad(Texture* texture, const std::array<glm::vec2, 4>& screen,
               const std::array<glm::vec2, 4>& uv, Color32 color, float rasterScale = 0);

  void Clear();
  bool empty() const { return indices_.empty(); }

  const std::vector<DrawVertex>& vertices() const { return vertices_; }
  const std::vector<uint32_t>& indices() const { return indices_; }
  const std::vector<DrawBatch>& batches() const { return batches_; }

 private:
  void AddStrip(std::span<const glm::vec2> points, std::span<const float> widths,
                std::span<const Color32> colors, const glm::mat3& toScreen);
  static float QuadScale(const Texture& texture, const std::array<glm::vec2, 4>& screen,
                         const std::array<glm::vec2, 4>& uv);
  void AppendQuad(std::shared_ptr<TextureRaster> raster, const std::array<DrawVertex, 4>& v);
  void Append(std::shared_ptr<TextureRaster> raster, std::span<const DrawVertex> verts,
              std::span<const uint32_t> localIndices);

  std::vector<DrawVertex> vertices_;
  std::vector<uint32_t> indices_;
  std::vector<DrawBatch> batches_;
};

}  // namespace qv
