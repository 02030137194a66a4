#pragma once
// AndroidPluginHost: the channel plugin's calls as JNI calls on the host activity — the
// static field `currentActivity` of the host's player class ("sdk.androidPlayerClass"),
// fetched on the first call. Texts go as java.lang.String, integers as int. Every JNI
// failure is cleared and logged; the game carries on.
//
// Needs <jni.h>: built on Android from the NDK, compiled elsewhere against the JDK's
// header as a check and linked nowhere (as the ads bridge's AndroidHost).

#include <jni.h>

#include <string>

#include "game/platform/plugin_host.h"

namespace qv::game {

class AndroidPluginHost final : public PluginHost {
 public:
  AndroidPluginHost(JavaVM* vm, std::string playerClass);
  ~AndroidPluginHost() override;
  AndroidPluginHost(const AndroidPluginHost&) = delete;
  AndroidPluginHost& operator=(const AndroidPluginHost&) = delete;

  bool IsAndroid() const override { return true; }
  void Call(std::string_view method, std::span<const HostArg> args) override;
  bool CallBool(std::string_view method, int arg) override;

 private:
  /// The environment with the activity fetched and no exception pending; else null.
  JNIEnv* Ready(std::string_view method);
  void LogFailure(JNIEnv* env, std::string_view what);

  JavaVM* vm_ = nullptr;
  std::string playerClass_;
  bool fetched_ = false;
  jobject activity_ = nullptr;  // global references
  jclass activityClass_ = nullptr;
};

}  // namespace qv::game
