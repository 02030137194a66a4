/*
 * Finds the outermost enabled canvas and keeps its RectTransform matched to the screen.
 * UpdateRootTransform writes the driven size and pivot straight into the rect and marks this
 * canvas as its driver, and scaleFactor runs it first so that the value it returns is current.
 * OnDisable gives the rect up again.
 */
#include "engine/ui/canvas.h"

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas_scaler.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"

namespace qv::ui {

QV_REGISTER_COMPONENT(Canvas)

Canvas* Canvas::rootCanvas() const {
  Canvas* root = const_cast<Canvas*>(this);
  // The walk goes on to the top instead of stopping at the first hit, so the last enabled canvas
  // found wins. With none above, the result is this canvas, even when it is disabled.
  for (Transform* t = transform()->parent(); t; t = t->parent())
    if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->enabled()) root = c;
  return root;
}

bool Canvas::isRootCanvas() const { return rootCanvas() == this; }

float Canvas::scaleFactor() const {
  Canvas* root = rootCanvas();
  if (root != this) return root->scaleFactor();
  const_cast<Canvas*>(this)->UpdateRootTransform();
  return scale_;
}

float Canvas::referencePixelsPerUnit() const {
  auto* scaler = rootCanvas()->GetComponent<CanvasScaler>();
  return scaler && scaler->enabled() && scaler->referencePixelsPerUnit > 0
             ? scaler->referencePixelsPerUnit
             : 100.0f;
}

void Canvas::UpdateRootTransform() {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  if (!enabled() || !isRootCanvas()) {
    // Lets go of the rect only if this canvas drives it, so another driver's claim stays.
    if (rt->drivingCanvas_.Get() == this) rt->drivingCanvas_ = nullptr;
    return;
  }
  glm::vec2 screen = Screen::size();
  auto* scaler = GetComponent<CanvasScaler>();
  scale_ = scaler && scaler->enabled() ? scaler->ComputeScaleFactor(screen) : 1.0f;
  rt->drivingCanvas_ = this;
  // At a scale of 0.5, a 960 x 540 screen gives a rect of 1920 x 1080 units.
  rt->drivenSize_ = screen / scale_;
  rt->pivot_ = glm::vec2(0.5f);

  Transform* t = transform();
  glm::vec3 centre(screen * 0.5f, 0.0f);
  glm::vec3 parentScale = t->parent() ? t->parent()->lossyScale() : glm::vec3(1.0f);
  // Dividing by the parent's world scale cancels it: under a parent scaled by 2, a scale_ of 1
  // needs a local scale of 0.5.
  glm::vec3 scale = glm::vec3(scale_) / parentScale;
  if (t->position() != centre) t->SetPosition(centre);
  if (t->localScale() != scale) t->SetLocalScale(scale);
  if (t->localRotation() != glm::quat(1, 0, 0, 0)) t->SetLocalRotation(glm::quat(1, 0, 0, 0));
}

void Canvas::Awake() { UiBehaviour::Awake(); }

void Canvas::OnEnable() {
  if (World* w = world()) w->GetSystem<UiSystem>().Register(this);
  UpdateRootTransform();
}

void Canvas::OnDisable() {
  if (RectTransform* rt = rectTransform(); rt && rt->drivingCanvas_.Get() == this)
    rt->drivingCanvas_ = nullptr;
  if (World* w = world())
    if (auto* ui = w->FindSystem<UiSystem>()) ui->Unregister(this);
}

void Canvas::Reflect(Reflector& r) {
  r.Field("sortingOrder", sortingOrder);
  r.Field("overrideSorting", overrideSorting);
}

}  // namespace qv::ui
