#pragma once
// GloablConfig: the build's distribution channel and the screen capture a share needs.
// A component kept across scene loads, reached through Instance(); when no scene placed
// one, the first use makes it on a persistent object of its own name.
//
// A capture waits for the frame being drawn, reads the whole screen into a 24-bit RGB
// PNG, writes it on a background thread into the capture folder (the player's data
// directory) under the local time's name "yyyy-MM-dd-HH-mm-ss.png", and hands the file's
// path to the continuation. A capture that fails is logged and reported to the failure
// continuation, so that a share waiting on it is answered rather than left hanging.

#include <functional>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "game/platform/channel_id.h"

namespace qv::game {

class ICaptureScreenCallback {
 public:
  virtual ~ICaptureScreenCallback() = default;
  virtual void OnCaptureSuccess(const std::string& filePath) = 0;
  virtual void OnCaptureScreenFailed(const std::string& errorString) = 0;
};

/// A screen area in pixels, origin top-left.
struct CaptureRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class GloablConfig : public Component, public ICaptureScreenCallback {
  QV_COMPONENT(GloablConfig)

 public:
  static constexpr const char* kBadName = "file name Invalide!file name is null or not a png file";
  using CaptureAction = std::function<void(const std::string&)>;

  /// The live component; made on first use when the scene has none (null without a world).
  static GloablConfig* Instance();

  /// The build's channel: the setting "sdk.channelId" when given, else the layout's value
  /// (aibei unless it sets another).
  channelID gChannelID = channelID::aibei;
  CaptureAction m_CaptureCallback;
  /// Runs with the error text when the capture started by StartCapture fails.
  CaptureAction m_CaptureFailed;
  /// Where captures go; empty until the first capture sets it to the data directory.
  std::string cashPath;

  /// Captures the whole screen under the current local time's name; `callback` gets the
  /// file's path, `failed` (may be empty) the error. Each replaces the previous one.
  void StartCapture(CaptureAction callback, CaptureAction failed = {});
  /// The capture routine for `rect` into `fileName`, reporting to `callback` (which must
  /// outlive the routine; the routine dies with this component).
  void CaptureScreenToLocal(CaptureRect rect, std::string fileName,
                            ICaptureScreenCallback* callback);
  /// "yyyy-MM-dd-HH-mm-ss.png" of the local clock now.
  static std::string GenCaptureName();
  /// Non-empty, holds a ".", and ends after its last "." in "png" in any letter case.
  static bool IsCaptureName(std::string_view fileName);

  void OnCaptureSuccess(const std::string& filePath) override;
  void OnCaptureScreenFailed(const std::string& errorString) override;

  void Reflect(Reflector& r) override;
  void Awake() override;
  void OnDestroy() override;

 private:
  Routine CaptureRoutine(CaptureRect rect, std::string fileName, ICaptureScreenCallback* callback);
};

}  // namespace qv::game
