#pragma once
// Selectable: base of the controls (Button, Toggle, InputField, Scrollbar).
//
// It tracks the pointer over and pressing it and shows the state on its
// target graphic: a colour tint (faded over colors.fadeDuration, in real
// time so it works while the game is paused) or a sprite swap. A control
// that is not interactable — or sits under a CanvasGroup that is not —
// shows the disabled look and ignores clicks; it still blocks the pointer.

#include <memory>

#include "engine/core/color.h"
#include "engine/core/handle.h"
#include "engine/render/sprite.h"
#include "engine/ui/graphic.h"
#include "engine/ui/pointer_event_data.h"
#include "engine/ui/ui_behaviour.h"
#include "engine/ui/ui_codecs.h"

namespace qv::ui {

class Image;

/// The colours of the states of a ColorTint transition.
struct ColorBlock {
  Color normalColor = Color::White();
  Color highlightedColor = Color::FromBytes(245, 245, 245);
  Color pressedColor = Color::FromBytes(200, 200, 200);
  Color selectedColor = Color::FromBytes(245, 245, 245);
  Color disabledColor = Color::FromBytes(200, 200, 200, 128);
  float colorMultiplier = 1.0f;
  float fadeDuration = 0.1f;
  void Reflect(Reflector& r);
};

/// The sprites of a SpriteSwap transition (null keeps the image's own).
struct SpriteState {
  std::shared_ptr<Sprite> highlightedSprite;
  std::shared_ptr<Sprite> pressedSprite;
  std::shared_ptr<Sprite> selectedSprite;
  std::shared_ptr<Sprite> disabledSprite;
  void Reflect(Reflector& r);
};

class Selectable : public UiBehaviour,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
 public:
  enum class Transition { None, ColorTint, SpriteSwap };
  enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

  /// Set it and the control ignores the pointer from now on; its look follows within the frame.
  bool interactable = true;
  Transition transition = Transition::ColorTint;
  /// The graphic that shows the state; the object's own graphic when left empty.
  Handle<Graphic> targetGraphic;
  ColorBlock colors;
  SpriteState spriteState;

  /// Interactable, and no CanvasGroup above says otherwise.
  bool IsInteractable() const;
  SelectionState currentSelectionState() const;
  /// The target graphic as an Image (for sprite swaps), or null.
  Image* image() const;

  void OnPointerEnter(PointerEventData& e) override;
  void OnPointerExit(PointerEventData& e) override;
  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnSelect() override;
  void OnDeselect() override;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void Reflect(Reflector& r) override;

 protected:
  bool isPointerInside() const { return pointerInside_; }
  bool isPointerDown() const { return pointerDown_; }
  bool hasSelection() const { return selected_; }
  /// Shows the state now (instant) or with the transition's fade.
  void ApplyState(bool instant);

 private:
  bool pointerInside_ = false;
  bool pointerDown_ = false;
  bool selected_ = false;
  bool shown_ = false;
  SelectionState shownState_ = SelectionState::Normal;
};

}  // namespace qv::ui

template <>
struct qv::FieldCodec<qv::ui::ColorBlock> : qv::ui::StructCodec<qv::ui::ColorBlock> {};
template <>
struct qv::FieldCodec<qv::ui::SpriteState> : qv::ui::StructCodec<qv::ui::SpriteState> {};
QV_UI_ENUM_NAMES(Selectable::Transition, "None", "ColorTint", "SpriteSwap")
