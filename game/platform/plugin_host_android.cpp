// Built into the game on Android only; elsewhere compiled (QV_JNI_CHECK) against the
// JDK's jni.h so that it keeps building, and empty in the desktop game.
#if defined(__ANDROID__) || defined(QV_JNI_CHECK)

#include "game/platform/plugin_host_android.h"

#include <vector>

#include "engine/core/config.h"
#include "engine/core/log.h"
#include "game/platform/host_android.h"

namespace qv::game {
namespace {

// The NDK's jni.h declares this out parameter as JNIEnv**, the JDK's as void**, so each build
// needs its own call.
jint AttachThread(JavaVM* vm, JNIEnv** env) {
#ifdef __ANDROID__
  return vm->AttachCurrentThread(env, nullptr);
#else
  return vm->AttachCurrentThread(reinterpret_cast<void**>(env), nullptr);
#endif
}

// Gets the calling thread's environment and attaches the thread only when GetEnv answers
// JNI_EDETACHED; the attach result then replaces the first one. A null VM or any other result
// gives null.
JNIEnv* EnvOf(JavaVM* vm) {
  if (!vm) return nullptr;
  JNIEnv* env = nullptr;
  jint result = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
  if (result == JNI_EDETACHED) result = AttachThread(vm, &env);
  return result == JNI_OK ? env : nullptr;
}

}  // namespace

AndroidPluginHost::AndroidPluginHost(JavaVM* vm, std::string playerClass)
    : vm_(vm), playerClass_(std::move(playerClass)) {}

// Global references stay until deleted by hand. GetEnv is asked directly instead of EnvOf, so
// destruction never attaches a thread; without an environment the destructor returns early.
AndroidPluginHost::~AndroidPluginHost() {
  JNIEnv* env = nullptr;
  if (!vm_ || vm_->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK || !env)
    return;
  if (activityClass_) env->DeleteGlobalRef(activityClass_);
  if (activity_) env->DeleteGlobalRef(activity_);
}

// Clears first, because most JNI functions must not be called while an exception is pending. With
// none pending the clear does nothing.
void AndroidPluginHost::LogFailure(JNIEnv* env, std::string_view what) {
  // Only the fact: a Java exception's text may carry the arguments (order data).
  env->ExceptionClear();
  QV_LOG_ERROR("plugin host: " << what << " failed");
}

JNIEnv* AndroidPluginHost::Ready(std::string_view method) {
  JNIEnv* env = EnvOf(vm_);
  if (!env) {
    QV_LOG_ERROR("plugin host: no JNI environment, " << method << " dropped");
    return nullptr;
  }
  // An exception left by earlier code would spoil the lookups below, so it is cleared and logged
  // under its own text, not blamed on `method`.
  if (env->ExceptionCheck()) LogFailure(env, "a call before " + std::string(method));
  if (!fetched_) {
    // Set before the lookup, so it is tried once only: after a failure, later calls go straight to
    // the warning below.
    fetched_ = true;
    jclass player = env->FindClass(playerClass_.c_str());
    if (!player) {
      LogFailure(env, "FindClass " + playerClass_);
    } else {
      jfieldID field = env->GetStaticFieldID(player, "currentActivity", "Landroid/app/Activity;");
      // A missing field leaves `field` null with an exception pending, so the read is skipped; the
      // check below covers both the lookup and the read.
      jobject activity = field ? env->GetStaticObjectField(player, field) : nullptr;
      if (env->ExceptionCheck()) LogFailure(env, playerClass_ + ".currentActivity");
      if (activity) {
        jclass cls = env->GetObjectClass(activity);
        // Local references end with the native frame or thread that made them, so what later calls
        // use must be global. The class is taken from the object itself, so methods of its actual
        // class are found.
        activity_ = env->NewGlobalRef(activity);
        activityClass_ = cls ? static_cast<jclass>(env->NewGlobalRef(cls)) : nullptr;
        if (cls) env->DeleteLocalRef(cls);
        env->DeleteLocalRef(activity);
      }
      env->DeleteLocalRef(player);
    }
  }
  if (!activity_ || !activityClass_) {
    QV_LOG_WARN("plugin host: no host activity, " << method << " dropped");
    return nullptr;
  }
  return env;
}

void AndroidPluginHost::Call(std::string_view method, std::span<const HostArg> args) {
  JNIEnv* env = Ready(method);
  if (!env) return;
  // Builds the JNI signature from the argument types: an int followed by a text gives
  // "(ILjava/lang/String;)V". The Java method must match it exactly and return void.
  std::string signature = "(";
  for (const HostArg& a : args)
    signature += std::holds_alternative<int>(a) ? "I" : "Ljava/lang/String;";
  signature += ")V";
  std::string name(method);
  jmethodID id = env->GetMethodID(activityClass_, name.c_str(), signature.c_str());
  if (!id) return LogFailure(env, "method " + name + signature);
  std::vector<jvalue> values(args.size());
  std::vector<jstring> strings;
  for (size_t i = 0; i < args.size(); ++i) {
    if (const int* n = std::get_if<int>(&args[i])) {
      values[i].i = jint(*n);
    } else {
      // Null here means an exception is pending. DeleteLocalRef is still allowed in that state, so
      // the strings already made are released before LogFailure clears it.
      jstring s = env->NewStringUTF(std::get<std::string>(args[i]).c_str());
      if (!s) {
        for (jstring made : strings) env->DeleteLocalRef(made);
        return LogFailure(env, "an argument of " + name);
      }
      strings.push_back(s);
      values[i].l = s;
    }
  }
  env->CallVoidMethodA(activity_, id, values.data());
  if (env->ExceptionCheck()) LogFailure(env, name);
  // Released by hand, since a thread attached from native code has no returning Java frame to free
  // them.
  for (jstring made : strings) env->DeleteLocalRef(made);
}

// Takes one int and expects a Java method of signature "(I)Z". Every failure reads as false, so a
// caller cannot tell it from a real no.
bool AndroidPluginHost::CallBool(std::string_view method, int arg) {
  JNIEnv* env = Ready(method);
  if (!env) return false;
  std::string name(method);
  jmethodID id = env->GetMethodID(activityClass_, name.c_str(), "(I)Z");
  if (!id) {
    LogFailure(env, "method " + name);
    return false;
  }
  jboolean result = env->CallBooleanMethod(activity_, id, jint(arg));
  // After an exception the returned value means nothing, so this check comes before `result` is
  // used.
  if (env->ExceptionCheck()) {
    LogFailure(env, name);
    return false;
  }
  return result == JNI_TRUE;
}

#ifdef __ANDROID__
std::unique_ptr<PluginHost> CreateDefaultPluginHost() {
  return std::make_unique<AndroidPluginHost>(
      AndroidHost::GetJavaVM(),
      Config::GetString("sdk.androidPlayerClass", AndroidHost::kDefaultPlayerClass));
}
#endif

}  // namespace qv::game

#endif
