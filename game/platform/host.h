#pragma once
// PlatformHost: the application that carries the game on a device and serves its
// advertisements, purchases and quit dialog. The bridge (SDK) talks to it only through
// method names on the host activity; the host answers later by sending "BuySuccess" to
// the scene object named "SDK".
//
// Two hosts exist: DesktopHost (no host application; every request is written to the
// log) and AndroidHost (JNI calls on the activity). CreateDefaultHost picks the one the
// build targets.

#include <memory>
#include <optional>
#include <string_view>

namespace qv::game {

class PlatformHost {
 public:
  virtual ~PlatformHost() = default;

  /// True on Android, where a host application answers the requests; elsewhere the
  /// bridge grants rewards and purchases itself.
  virtual bool IsAndroid() const = 0;

  /// Fetches the host activity that every later call goes to. The bridge calls it when
  /// it starts; a host fetches only once, and a failure is logged and leaves it without
  /// an activity, so later calls are dropped.
  virtual void FetchActivity() {}

  /// Calls a static method of the activity's class: `(I)V` with an argument, `()V`
  /// without. Failures are logged, never raised.
  virtual void CallStatic(std::string_view method, std::optional<int> arg = std::nullopt) = 0;

  /// Calls an instance method `(I)V` of the activity. Failures are logged, never raised.
  virtual void CallInstance(std::string_view method, int arg) = 0;
};

/// The host of this build: AndroidHost on Android, DesktopHost elsewhere.
std::unique_ptr<PlatformHost> CreateDefaultHost();

}  // namespace qv::game
