/*
 * Keeps one persistent configuration object, holding the channel, and captures the screen to a PNG
 * file. StartCapture stores a success and a failure action and starts CaptureRoutine, which waits
 * for a frame, crops it, encodes it and has it written. The routine reports through the callback
 * interface, which this component implements itself, and there one of the two stored actions runs
 * and the other is dropped.
 */
#include "game/platform/gloabl_config.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "engine/core/clock.h"
#include "engine/core/config.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/render/image.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"
#include "game/platform/wait_for_screen_shot_file_write.h"

namespace qv::game {
namespace {
Handle<GloablConfig> gInstance;

// A frame normally arrives on the next present; a device that stops presenting must not
// hold the capture for ever.
constexpr int kFramesForCapture = 120;
}  // namespace

QV_REGISTER_COMPONENT(GloablConfig)

GloablConfig* GloablConfig::Instance() {
  // An instance already marked for destruction counts as gone, so a replacement can be created in
  // the same frame.
  if (GloablConfig* live = gInstance.Get(); live && !live->IsDestroyPending()) return live;
  if (!World::Current()) return nullptr;
  GameObject* go = GameObject::Create("GloablConfig");
  return go->AddComponent<GloablConfig>();
}

void GloablConfig::Reflect(Reflector& r) { r.Field("gChannelID", gChannelID); }

void GloablConfig::Awake() {
  // A second live instance removes its whole game object and leaves the first in charge.
  if (GloablConfig* live = gInstance.Get(); live && live != this && !live->IsDestroyPending()) {
    Destroy(gameObject());
    return;
  }
  gInstance = this;
  DontDestroyOnLoad(gameObject());
  // A configured channel overrides the reflected field; without the key that field keeps its
  // value.
  if (Config::Has("sdk.channelId"))
    gChannelID = channelID(Config::GetInt("sdk.channelId", int(channelID::aibei)));
}

void GloablConfig::OnDestroy() {
  // A duplicate or an already replaced instance must not clear the handle of the one in use.
  if (gInstance.Get() == this) gInstance.Reset();
}

std::string GloablConfig::GenCaptureName() { return Clock::FormatStamp(Clock::Now()) + ".png"; }

// "shot.PNG" passes because the extension is compared in lower case; "png" without a dot does not.
bool GloablConfig::IsCaptureName(std::string_view fileName) {
  size_t dot = fileName.rfind('.');
  if (fileName.empty() || dot == std::string_view::npos) return false;
  std::string ext(fileName.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return ext == "png";
}

void GloablConfig::StartCapture(CaptureAction callback, CaptureAction failed) {
  m_CaptureCallback = std::move(callback);
  m_CaptureFailed = std::move(failed);
  CaptureScreenToLocal({0, 0, Screen::width(), Screen::height()}, GenCaptureName(), this);
}

void GloablConfig::CaptureScreenToLocal(CaptureRect rect, std::string fileName,
                                        ICaptureScreenCallback* callback) {
  StartRoutine(CaptureRoutine(rect, std::move(fileName), callback));
}

Routine GloablConfig::CaptureRoutine(CaptureRect rect, std::string fileName,
                                     ICaptureScreenCallback* callback) {
  // The frame being drawn: asking for a capture makes even a headless run draw it.
  auto frame = std::make_shared<std::optional<Image>>();
  RenderSystem* render = world() ? world()->FindSystem<RenderSystem>() : nullptr;
  // The callback shares ownership of `frame`, so a picture delivered after the routine has given
  // up still has a valid place to go.
  if (RenderDevice* device = render ? render->device() : nullptr)
    device->RequestCapture([frame](const Image& shown) { *frame = shown; });
  // Without a render device nothing fills `frame`: the loop runs through its 120 turns and the
  // capture is reported as failed.
  for (int frames = 0; !frame->has_value() && frames < kFramesForCapture; ++frames)
    co_await NextFrame();

  if (!IsCaptureName(fileName)) {
    callback->OnCaptureScreenFailed(kBadName);
    co_return;
  }
  if (!frame->has_value() || (*frame)->empty()) {
    callback->OnCaptureScreenFailed("no frame to capture");
    co_return;
  }
  const Image& shown = **frame;
  // The rectangle is cut to the frame: x 700 and width 200 on an 800-wide frame give x0 = 700 and
  // x1 = 800, so 100 columns. Using x0 and y0 as lower bounds keeps the size from going negative.
  int x0 = std::clamp(rect.x, 0, shown.width()), y0 = std::clamp(rect.y, 0, shown.height());
  int x1 = std::clamp(rect.x + rect.width, x0, shown.width());
  int y1 = std::clamp(rect.y + rect.height, y0, shown.height());
  Image picture(x1 - x0, y1 - y0);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) picture.SetPixel(x - x0, y - y0, shown.GetPixel(x, y));
  std::vector<std::uint8_t> png = picture.EncodePNG(Image::PngChannels::RGB);
  if (png.empty()) {
    callback->OnCaptureScreenFailed("the capture could not be encoded");
    co_return;
  }
  // The default folder is filled in at the first capture that gets this far and kept for later
  // ones.
  if (cashPath.empty()) cashPath = Paths::DataDir().string();
  if (!Paths::CreateDirectory(cashPath)) {
    callback->OnCaptureScreenFailed("no capture folder " + cashPath);
    co_return;
  }
  std::string path = cashPath + "/" + fileName;
  auto writer = std::make_shared<WaitForScreenShotFileWrite>(path, std::move(png));
  co_await writer;
  if (writer->isError())
    callback->OnCaptureScreenFailed(writer->errorString());
  else
    callback->OnCaptureSuccess(path);
}

void GloablConfig::OnCaptureSuccess(const std::string& filePath) {
  // Cleared before the success action runs, since that action may start a new capture and store
  // its own failure action here.
  m_CaptureFailed = nullptr;
  if (CaptureAction done = std::exchange(m_CaptureCallback, nullptr)) done(filePath);
}

void GloablConfig::OnCaptureScreenFailed(const std::string& errorString) {
  QV_LOG_ERROR("screen capture failed: " << errorString);
  m_CaptureCallback = nullptr;
  if (CaptureAction failed = std::exchange(m_CaptureFailed, nullptr)) failed(errorString);
}

}  // namespace qv::game
