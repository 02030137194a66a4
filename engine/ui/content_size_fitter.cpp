/*
 * Sets its own rect to the minimum or preferred size that LayoutUtility reports for it, one axis
 * per layout call. OnEnable and OnDisable register it with UiSystem and take it out again.
 */
#include "engine/ui/content_size_fitter.h"

#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/ui/layout_utility.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"

namespace qv::ui {

QV_REGISTER_COMPONENT(ContentSizeFitter)

void ContentSizeFitter::Fit(int axis) {
  FitMode mode = axis == 0 ? horizontalFit : verticalFit;
  RectTransform* rt = rectTransform();
  // An unconstrained axis keeps the size the rect already has, so one axis can be fitted without
  // touching the other.
  if (mode == FitMode::Unconstrained || !rt) return;
  float size = mode == FitMode::MinSize ? LayoutUtility::GetMinSize(rt, axis)
                                        : LayoutUtility::GetPreferredSize(rt, axis);
  rt->SetSizeWithCurrentAnchors(RectTransform::Axis(axis), size);
}

void ContentSizeFitter::OnEnable() {
  if (World* w = world()) w->GetSystem<UiSystem>().RegisterLayout(this, this);
}

void ContentSizeFitter::OnDisable() {
  if (World* w = world())
    if (auto* ui = w->FindSystem<UiSystem>()) ui->UnregisterLayout(this);
}

void ContentSizeFitter::Reflect(Reflector& r) {
  r.Field("horizontalFit", horizontalFit);
  r.Field("verticalFit", verticalFit);
}

}  // namespace qv::ui
