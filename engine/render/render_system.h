#pragma once
// RenderSystem: draws the world through the main camera, then the overlays.
//
// Renderers and cameras register themselves while enabled on active
// objects. Each frame OnRender sorts the renderers (sorting layer, then
// sortingOrder, then larger z first), draws them and the overlays (the UI)
// into the device; OnEndOfFrame presents, after end-of-frame routines, so a
// capture they ask for sees the finished frame. Without a device nothing is
// drawn and everything else works.

#include <memory>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/world.h"
#include "engine/render/draw_list.h"
#include "engine/render/render_device.h"

namespace qv {

class Camera;
class Renderer;

/// Screen-space drawing after the world (UI canvases), lowest order first.
class RenderOverlay {
 public:
  virtual ~RenderOverlay() = default;
  virtual int overlayOrder() const { return 0; }
  virtual void DrawOverlay(DrawList& list, glm::vec2 screenSize) = 0;
};

class RenderSystem : public System {
 public:
  RenderSystem();
  ~RenderSystem() override;

  /// Takes the device to draw into; null stops drawing.
  void SetDevice(std::unique_ptr<RenderDevice> device);
  RenderDevice* device() const { return device_.get(); }

  Camera* MainCamera() const;
  /// The enabled renderers of active objects in the order they will be drawn.
  std::vector<Renderer*> DrawOrder() const;
  /// The world as the camera sees it, then the overlays, into `list`.
  void BuildFrame(DrawList& list, const OrthoCamera* camera, glm::vec2 screenSize);

  /// When off, frames are drawn only when a capture needs one (headless
  /// runs: nobody looks at the frames in between, and software drawing a
  /// full HD frame costs far more than simulating it).
  void SetDrawEveryFrame(bool every) { drawEveryFrame_ = every; }
  bool drawEveryFrame() const { return drawEveryFrame_; }
  /// Seconds spent in the device (drawing the list, presenting) since the last call:
  /// the part of a frame that a software or emulated GPU makes meaningless to compare.
  double TakeDeviceSeconds();
  /// Draws the world as it is now into the device (a capture outside the frame).
  void DrawNow();

  void OnRender() override;
  void OnEndOfFrame() override;

  void AddOverlay(RenderOverlay* overlay);
  void RemoveOverlay(RenderOverlay* overlay);

  // Registration, called by the components.
  void Add(Renderer* r);
  void Remove(Renderer* r);
  void Add(Camera* c);
  void Remove(Camera* c);

 private:
  std::unique_ptr<RenderDevice> device_;
  bool drawEveryFrame_ = true;
  double deviceSeconds_ = 0;
  std::vector<Renderer*> renderers_;
  std::vector<Camera*> cameras_;
  std::vector<RenderOverlay*> overlays_;
  DrawList frame_;
  bool drawn_ = false;  // a frame waits for Present
};

}  // namespace qv
