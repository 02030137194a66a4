/*
 * Turns the registered renderers, cameras and overlays into one triangle list per frame and hands
 * it to the device. OnRender passes to DrawNow, which picks a camera, has BuildFrame fill the
 * shared list and submits it; OnEndOfFrame then presents. The drawn_ flag links the two halves, so
 * Present runs only after a draw. The registries hold plain pointers they don't own, so an object
 * must be removed before it is destroyed.
 */
#include "engine/render/render_system.h"

#include <chrono>

#include <algorithm>
#include <optional>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/render/screen.h"
#include "engine/render/sorting_layers.h"

namespace qv {

namespace {
// The content roots may be set after the first renderer appears, so this is
// tried again when a device arrives.
void EnsureSortingLayers() {
  // An order that is already set is kept, so a later device change does not reload the file over
  // it.
  if (SortingLayers::IsConfigured()) return;
  if (auto file = Resources::Resolve("sorting_layers", {".json"})) SortingLayers::Load(*file);
}
}  // namespace

RenderSystem::RenderSystem() { EnsureSortingLayers(); }

RenderSystem::~RenderSystem() = default;

void RenderSystem::SetDevice(std::unique_ptr<RenderDevice> device) {
  device_ = std::move(device);
  // A frame drawn into the previous device must not trigger Present on the new one.
  drawn_ = false;
  EnsureSortingLayers();
  if (device_) {
    glm::ivec2 size = device_->OutputSize();
    Screen::SetSize(size.x, size.y);
  }
}

void RenderSystem::Add(Renderer* r) {
  // A renderer registered twice would be drawn twice.
  if (std::find(renderers_.begin(), renderers_.end(), r) == renderers_.end())
    renderers_.push_back(r);
}

void RenderSystem::Remove(Renderer* r) { std::erase(renderers_, r); }

void RenderSystem::Add(Camera* c) {
  if (std::find(cameras_.begin(), cameras_.end(), c) == cameras_.end()) cameras_.push_back(c);
}

void RenderSystem::Remove(Camera* c) { std::erase(cameras_, c); }

void RenderSystem::AddOverlay(RenderOverlay* overlay) {
  if (overlay && std::find(overlays_.begin(), overlays_.end(), overlay) == overlays_.end())
    overlays_.push_back(overlay);
}

void RenderSystem::RemoveOverlay(RenderOverlay* overlay) { std::erase(overlays_, overlay); }

Camera* RenderSystem::MainCamera() const {
  Camera* best = nullptr;
  bool bestTagged = false;
  for (Camera* c : cameras_) {
    if (!c->isActiveAndEnabled()) continue;
    bool tagged = c->CompareTag("MainCamera");
    // A tagged camera beats an untagged one whatever their depths; between equals the lower depth
    // wins, and a full tie keeps the one registered first. Untagged at depth -5 against tagged at
    // depth 3 gives the tagged one.
    if (!best || (tagged && !bestTagged) || (tagged == bestTagged && c->depth < best->depth))
      best = c, bestTagged = tagged;
  }
  return best;
}

std::vector<Renderer*> RenderSystem::DrawOrder() const {
  struct Key {
    int layer;
    int order;
    float z;
    Renderer* r;
  };
  std::vector<Key> keys;
  keys.reserve(renderers_.size());
  for (Renderer* r : renderers_) {
    if (!r->isActiveAndEnabled()) continue;
    // Layer index and world z are looked up once per renderer here, not at each comparison.
    keys.push_back({SortingLayers::IndexOf(r->sortingLayerName), r->sortingOrder,
                    r->transform()->position().z, r});
  }
  // Stable, so equal keys keep the order they were enabled in.
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    // Later keys count only on a tie: layer 0, order 5 is drawn before layer 1, order 0, whatever
    // their z.
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.order != b.order) return a.order < b.order;
    return a.z > b.z;
  });
  std::vector<Renderer*> out;
  out.reserve(keys.size());
  for (auto& k : keys) out.push_back(k.r);
  return out;
}

void RenderSystem::BuildFrame(DrawList& list, const OrthoCamera* camera, glm::vec2 screenSize) {
  list.Clear();
  // Without a camera the world is skipped, but the overlays are still drawn.
  if (camera)
    for (Renderer* r : DrawOrder()) r->Draw(list, *camera);
  // Sorting a copy leaves registration order intact for ties, and an overlay may register or
  // remove others while drawing without upsetting the loop.
  auto overlays = overlays_;
  std::stable_sort(overlays.begin(), overlays.end(), [](RenderOverlay* a, RenderOverlay* b) {
    return a->overlayOrder() < b->overlayOrder();
  });
  for (RenderOverlay* o : overlays) o->DrawOverlay(list, screenSize);
}

void RenderSystem::OnRender() {
  if (!device_) return;
  if (!drawEveryFrame_ && !device_->HasPendingCapture()) return;
  DrawNow();
}

void RenderSystem::DrawNow() {
  if (!device_) return;
  glm::ivec2 size = device_->OutputSize();
  // Set before the list is built, so code reading Screen while drawing sees the size this frame
  // uses.
  Screen::SetSize(size.x, size.y);
  Camera* cam = MainCamera();
  std::optional<OrthoCamera> view;
  if (cam) view = cam->projection();
  BuildFrame(frame_, view ? &*view : nullptr, glm::vec2(size));
  // Timing starts after BuildFrame, so building the list on the CPU is not counted as device time.
  auto submit = std::chrono::steady_clock::now();
  device_->Clear(cam ? cam->backgroundColor : Color::Black());
  device_->Draw(frame_);
  deviceSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - submit).count();
  drawn_ = true;
}

void RenderSystem::OnEndOfFrame() {
  // When OnRender skipped the frame, a capture requested since then stays pending until a later
  // frame is drawn.
  if (!device_ || !drawn_) return;
  auto start = std::chrono::steady_clock::now();
  device_->Present();
  deviceSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  drawn_ = false;
}

double RenderSystem::TakeDeviceSeconds() {
  // Reading resets the total, so two callers would each get only part of the time.
  double s = deviceSeconds_;
  deviceSeconds_ = 0;
  return s;
}

}  // namespace qv
