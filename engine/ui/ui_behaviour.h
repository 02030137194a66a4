#pragma once
// UiBehaviour: base of the UI module's components.
//
// Tree walks (drawing, hit tests, layout) meet every component of every UI
// object each frame; one cast to this base and a look at uiKinds() tells
// them what a component is, instead of a cast per kind.

#include <cstdint>

#include "engine/core/component.h"

namespace qv::ui {

class RectTransform;

class UiBehaviour : public Component {
 public:
  enum Kind : uint32_t {
    kGraphic = 1u << 0,
    kClipper = 1u << 1,  ///< Mask, RectMask2D
    kCanvasGroup = 1u << 2,
    kCanvas = 1u << 3,
  };
  virtual uint32_t uiKinds() const { return 0; }

  /// The object's RectTransform; one is added on Awake when missing, as Unity requires.
  RectTransform* rectTransform() const;
  /// Enabled on an active object (Unity's IsActive).
  bool IsActive() const { return isActiveAndEnabled(); }

  void Awake() override;
};

}  // namespace qv::ui
