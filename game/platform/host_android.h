#pragma once
// AndroidHost: the bridge's calls as JNI calls on the host activity.
//
// The activity is read once from the static field `currentActivity` (an
// android.app.Activity) of the player class of the host application — a setting,
// "sdk.androidPlayerClass", in JNI's slash form. Requests call the activity's static
// methods ("GameAD", "GameADprestrain", banners, "QuiteGame", "MoreGame", "FuHuo") with
// the signature (I)V or ()V, and its instance method "StartPay" with (I)V. The host
// answers through com.quivra.player.QuivraNative.sendMessage (object name, method,
// text; the Java side is in game/platform/java), defined in host_android.cpp: queued
// on the host's thread, delivered by the bridge as SendMessage at the next frame
// (HostInbox) — "BuySuccess" with the id to the object named "SDK". JNI_OnLoad there
// sets the VM.
//
// Every JNI failure (a missing class, field or method, a Java exception thrown by the
// host) is cleared and logged; the game carries on. Calls come from the main thread.
//
// Needs <jni.h>: the Android build compiles it from the NDK, the desktop build
// compiles it against the JDK's header as a check and links it nowhere.

#include <jni.h>

#include <string>

#include "game/platform/host.h"

namespace qv::game {

class AndroidHost final : public PlatformHost {
 public:
  /// Used when "sdk.androidPlayerClass" is not configured.
  static constexpr const char* kDefaultPlayerClass = "com/quivra/player/QuivraPlayer";

  /// The virtual machine the default host uses; the Android entry code sets it from
  /// its JNI_OnLoad before the splash scene loads.
  static void SetJavaVM(JavaVM* vm);
  static JavaVM* GetJavaVM();

  AndroidHost(JavaVM* vm, std::string playerClass);
  ~AndroidHost() override;
  AndroidHost(const AndroidHost&) = delete;
  AndroidHost& operator=(const AndroidHost&) = delete;

  bool IsAndroid() const override { return true; }
  void FetchActivity() override;
  void CallStatic(std::string_view method, std::optional<int> arg = std::nullopt) override;
  void CallInstance(std::string_view method, int arg) override;

  bool HasActivity() const { return currActivity_ != nullptr; }

 private:
  /// The calling thread's environment (attaching it when needed); null, logged, without.
  JNIEnv* Env();
  /// The environment when the activity is there and no exception is pending; else null.
  JNIEnv* ReadyEnv(std::string_view method);
  /// Clears the pending exception and logs it with `what` failed.
  void LogFailure(JNIEnv* env, std::string_view what);

  JavaVM* vm_ = nullptr;
  std::string playerClass_;
  bool fetched_ = false;
  jclass hostPlayerClass_ = nullptr;  // global references from here on
  jobject currActivity_ = nullptr;
  jclass activityClass_ = nullptr;
};

}  // namespace qv::game
