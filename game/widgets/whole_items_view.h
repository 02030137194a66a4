#pragma once
// WholeItemsView: sizes a horizontal list's view to as many whole items as the screen's
// width has room for (between minItems and maxItems), so a wide screen shows more cards
// and none is cut at the view's edges. The parent's width is the canvas width; the view
// keeps `margin` clear at each side. Re-fitted whenever the parent's width changes.

#include "engine/core/component.h"

namespace qv::game {

class WholeItemsView : public Component {
  QV_COMPONENT(WholeItemsView)

 public:
  /// One item and the spacing after it, in canvas units.
  float step = 566;
  /// The list's padding left and right together, less one spacing.
  float extra = 0;
  float margin = 60;
  int minItems = 1;
  int maxItems = 4;

  /// How many whole items a parent this wide shows.
  int ItemsFor(float parentWidth) const;
  /// How many it shows now.
  int Shown() const { return shown_; }
  void Reflect(Reflector& r) override;
  void Awake() override;
  void LateUpdate() override;

 private:
  void Fit();
  float fittedFor_ = -1;
  int shown_ = 1;
};

}  // namespace qv::game
