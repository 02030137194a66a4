#pragma once
// UILevelItem: one level button on a board of the level list. Its number is drawn with
// digit sprites ("Texture2D/Level_" + digit, or the "Level_g" form while locked); the
// selection ring turns while the level is the chosen one; the stars under it are the
// best the level was won with.

#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "game/data/level_row.h"

namespace qv::game {

class UILevelItem : public Component {
  QV_COMPONENT(UILevelItem)

 public:
  static constexpr const char* kDigitPath = "Texture2D/Level_";
  static constexpr const char* kLockedDigitPath = "Texture2D/Level_g";
  /// Degrees the selection ring turns each frame.
  static constexpr float kRingStep = -3.0f;

  const LevelRow* Data() const { return data_; }
  /// Stores the row and puts its number on the digit images, in the locked form when
  /// IsLocked is set now (so the list sets IsLocked first).
  void SetData(const LevelRow* row);
  bool IsLocked() const { return isLocked_; }
  /// Only stores the value; Refresh shows it.
  void SetIsLocked(bool value) { isLocked_ = value; }
  bool IsSelected() const { return isSelected_; }
  void SetIsSelected(bool value) { isSelected_ = value; }

  /// The selection ring, set in the layout.
  Handle<ui::Image> selectedImg;
  /// Set by the list; called with the item when it is clicked.
  std::function<void(UILevelItem*)> onClick;

  /// Shows the selection ring and the lock mark; nothing while there is no row.
  void Refresh();
  /// The best win's stars under the number: `n` of three lit, none shown for 0.
  void SetStars(int n);

  /// The sprite path of one digit of a level number.
  static std::string DigitSprite(int digit, bool locked);

  void Reflect(Reflector& r) override;
  void Awake() override;
  void Update() override;

 private:
  Handle<GameObject> lockMark_;
  Handle<GameObject> stars_;
  Handle<ui::Image> single_;
  Handle<ui::Image> dualLeft_;
  Handle<ui::Image> dualRight_;
  const LevelRow* data_ = nullptr;
  bool isLocked_ = false;
  bool isSelected_ = false;
};

}  // namespace qv::game
