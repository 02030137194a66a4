#pragma once
// UiPainter: adds UI quads to a DrawList, clipped to the current clip rectangle.
//
// The draw list has no scissor, so masks clip on the CPU: an axis-aligned
// quad (the usual case) is cut to the clip rectangle with its uvs cut to
// match; a rotated one is cut as a polygon and drawn as a fan. Quads wholly
// outside the clip or the screen are dropped.

#include <array>
#include <optional>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "engine/render/color32.h"
#include "engine/render/draw_list.h"
#include "engine/render/texture.h"
#include "engine/ui/rect.h"

namespace qv::ui {

/// Texture coordinates of a rectangle's bottom-left and top-right corners
/// (u right, v down over the texture, as DrawList uses them).
struct UvRect {
  glm::vec2 bottomLeft{0.0f, 1.0f};
  glm::vec2 topRight{1.0f, 0.0f};
};

class UiPainter {
 public:
  UiPainter(DrawList& list, glm::vec2 screenSize);

  /// Clip rectangle in screen pixels; nullopt clips to the screen only.
  void SetClip(const std::optional<Rect>& clip) { clip_ = clip; }
  const std::optional<Rect>& clip() const { return clip_; }

  /// A rectangle of local space placed by a world matrix (its 2D affine). `rasterScale`
  /// as DrawList::AddQuad's.
  void AddRect(Texture* texture, const glm::mat4& world, const Rect& local, const UvRect& uv,
               Color32 color, float rasterScale = 0);
  /// A quad in screen pixels: bottom-left, bottom-right, top-right, top-left.
  void AddQuad(Texture* texture, const std::array<glm::vec2, 4>& screen,
               const std::array<glm::vec2, 4>& uv, Color32 color, float rasterScale = 0);

  /// Quads handed to the draw list so far (pieces of a cut polygon count one each).
  int quadCount() const { return quads_; }
  DrawList& list() { return list_; }

 private:
  Rect Bounds() const;
  void AddPolygon(Texture* texture, const glm::vec2* p, const glm::vec2* uv, int n, Color32 c,
                  float rasterScale);

  DrawList& list_;
  glm::vec2 screen_;
  std::optional<Rect> clip_;
  int quads_ = 0;
};

}  // namespace qv::ui
