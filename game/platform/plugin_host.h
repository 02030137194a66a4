#pragma once
// PluginHost: the host application as the channel plugin calls it — instance methods of
// the host activity by name, with texts and 32-bit integers as arguments, as the channel
// SDKs inside the host expect them ("SDKInit", "SDKLogin", "SDKFPPay", "SDKIAPPay", and
// the social-sharing SDK's "ShareSDK…" methods).
//
// AndroidPluginHost makes the calls through JNI; DesktopPluginHost only logs them. Texts
// passed may be order data: they are logged by count, never by value.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace qv::game {

using HostArg = std::variant<int, std::string>;

class PluginHost {
 public:
  virtual ~PluginHost() = default;
  virtual bool IsAndroid() const = 0;
  /// Calls `method` on the activity with a signature made from the arguments (a String
  /// for a text, an int for an integer) returning void. Failures are logged, never raised.
  virtual void Call(std::string_view method, std::span<const HostArg> args) = 0;
  /// Calls a method `(I)Z`; false on any failure.
  virtual bool CallBool(std::string_view method, int arg) = 0;
};

class DesktopPluginHost final : public PluginHost {
 public:
  bool IsAndroid() const override { return false; }
  void Call(std::string_view method, std::span<const HostArg> args) override;
  bool CallBool(std::string_view method, int arg) override;
};

/// AndroidPluginHost on Android, DesktopPluginHost elsewhere.
std::unique_ptr<PluginHost> CreateDefaultPluginHost();

}  // namespace qv::game
