#pragma once
// NumberArtText: shows its object's Text in the game's number art, as the level boards
// draw their numbers. Digits become number sprites, "#" a narrow gap (the titles' texts
// use it to part the count from its word), anything else stays text in the Text's own
// font, size and colour. The Text keeps its value and only stops drawing, so whoever
// sets or reads it sees the text the game gave it; what is drawn is the text as shown,
// so in the player's language.

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace qv::ui {
class Text;
}

namespace qv::game {

class NumberArtText : public Component {
  QV_COMPONENT(NumberArtText)

 public:
  /// Digit d is drawn with the sprite digitPrefix + d.
  std::string digitPrefix = "Texture2D/Level_g";
  /// Digit height as a share of the font size, digit width as a share of its height.
  float digitScale = 1.0f;
  float digitAspect = 0.75f;
  /// The gap "#" leaves, and the overlap of neighbouring digits, in digit heights.
  float spacer = 0.18f;
  float kerning = 0.12f;

  void Reflect(Reflector& r) override;
  void LateUpdate() override;

  /// Lays the glyphs out again now (otherwise at the end of the frame the text changed).
  void Rebuild();
  /// The width the glyphs take, in canvas units.
  float Width() const { return width_; }

 private:
  std::string shown_;
  bool built_ = false;
  float width_ = 0;
  std::vector<Handle<GameObject>> glyphs_;
};

}  // namespace qv::game
