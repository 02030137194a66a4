// Built into the game on Android only. Elsewhere this file is compiled (with
// QV_JNI_CHECK) against the JDK's jni.h so that it keeps building, and is empty in the
// desktop game itself.
#if defined(__ANDROID__) || defined(QV_JNI_CHECK)

#include "game/platform/host_android.h"

#include <string>

#include "engine/core/config.h"
#include "engine/core/log.h"
#include "engine/ui/utf8.h"
#include "game/platform/host_inbox.h"

// The build's check compiles the entry against the header javac makes from
// QuivraNative.java, so the two cannot drift apart.
#ifdef QV_JNI_GENERATED_HEADER
#include "com_quivra_player_QuivraNative.h"
#endif

namespace qv::game {
namespace {

JavaVM* gJavaVM = nullptr;

// The NDK declares AttachCurrentThread with JNIEnv**, the JDK with void**.
jint AttachThread(JavaVM* vm, JNIEnv** env) {
#ifdef __ANDROID__
  return vm->AttachCurrentThread(env, nullptr);
#else
  return vm->AttachCurrentThread(reinterpret_cast<void**>(env), nullptr);
#endif
}

// The pending exception's toString(), cleared. Describing it must not leave a second
// exception pending either.
std::string TakeException(JNIEnv* env) {
  jthrowable thrown = env->ExceptionOccurred();
  env->ExceptionClear();
  if (!thrown) return "no Java exception";
  std::string text = "a Java exception";
  if (jclass objectClass = env->FindClass("java/lang/Object")) {
    jmethodID toString = env->GetMethodID(objectClass, "toString", "()Ljava/lang/String;");
    if (toString) {
      auto str = static_cast<jstring>(env->CallObjectMethod(thrown, toString));
      if (!env->ExceptionCheck() && str) {
        if (const char* chars = env->GetStringUTFChars(str, nullptr)) {
          text = chars;
          env->ReleaseStringUTFChars(str, chars);
        }
      }
      if (str) env->DeleteLocalRef(str);
    }
    env->DeleteLocalRef(objectClass);
  }
  env->ExceptionClear();
  env->DeleteLocalRef(thrown);
  return text;
}

// A Java string as UTF-8. GetStringUTFChars would give Java's modified UTF-8, which
// writes characters beyond the BMP as two three-byte halves; lone halves become U+FFFD.
std::string Utf8(JNIEnv* env, jstring text) {
  if (!text) return {};
  const jsize length = env->GetStringLength(text);
  const jchar* units = env->GetStringChars(text, nullptr);
  if (!units) return {};
  std::string out;
  out.reserve(size_t(length));
  auto put = [&out](uint32_t c) { ui::Utf8::Append(out, char32_t(c)); };
  for (jsize i = 0; i < length; ++i) {
    uint32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      put(0x10000 + ((u - 0xD800) << 10) + (uint32_t(units[i + 1]) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      put(0xFFFD);
    } else {
      put(u);
    }
  }
  env->ReleaseStringChars(text, units);
  return out;
}

}  // namespace

void AndroidHost::SetJavaVM(JavaVM* vm) { gJavaVM = vm; }
JavaVM* AndroidHost::GetJavaVM() { return gJavaVM; }

AndroidHost::AndroidHost(JavaVM* vm, std::string playerClass)
    : vm_(vm), playerClass_(std::move(playerClass)) {}

AndroidHost::~AndroidHost() {
  // Only on a thread the machine already knows: at process exit it may be going away.
  JNIEnv* env = nullptr;
  if (!vm_ || vm_->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK || !env)
    return;
  if (activityClass_) env->DeleteGlobalRef(activityClass_);
  if (currActivity_) env->DeleteGlobalRef(currActivity_);
  if (hostPlayerClass_) env->DeleteGlobalRef(hostPlayerClass_);
}

JNIEnv* AndroidHost::Env() {
  if (!vm_) {
    QV_LOG_ERROR("Android host: no Java VM was handed to the game");
    return nullptr;
  }
  JNIEnv* env = nullptr;
  jint result = vm_->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
  if (result == JNI_EDETACHED) result = AttachThread(vm_, &env);
  if (result != JNI_OK || !env) {
    QV_LOG_ERROR("Android host: no JNI environment on this thread (" << result << ")");
    return nullptr;
  }
  return env;
}

void AndroidHost::LogFailure(JNIEnv* env, std::string_view what) {
  QV_LOG_ERROR("Android host: " << what << " failed: " << TakeException(env));
}

void AndroidHost::FetchActivity() {
  if (fetched_) return;
  fetched_ = true;
  JNIEnv* env = Env();
  if (!env) return;
  if (env->ExceptionCheck()) LogFailure(env, "a call before the activity fetch");

  jclass player = env->FindClass(playerClass_.c_str());
  if (!player) return LogFailure(env, "FindClass " + playerClass_);
  hostPlayerClass_ = static_cast<jclass>(env->NewGlobalRef(player));
  env->DeleteLocalRef(player);
  if (!hostPlayerClass_) return LogFailure(env, "a reference to " + playerClass_);

  jfieldID field =
      env->GetStaticFieldID(hostPlayerClass_, "currentActivity", "Landroid/app/Activity;");
  if (!field) return LogFailure(env, playerClass_ + ".currentActivity");
  jobject activity = env->GetStaticObjectField(hostPlayerClass_, field);
  if (env->ExceptionCheck()) return LogFailure(env, "reading " + playerClass_ + ".currentActivity");
  if (!activity) {
    QV_LOG_ERROR("Android host: " << playerClass_
                                  << ".currentActivity is null; requests are dropped");
    return;
  }
  jclass activityClass = env->GetObjectClass(activity);
  currActivity_ = env->NewGlobalRef(activity);
  activityClass_ = activityClass ? static_cast<jclass>(env->NewGlobalRef(activityClass)) : nullptr;
  env->DeleteLocalRef(activity);
  if (activityClass) env->DeleteLocalRef(activityClass);
  if (!currActivity_ || !activityClass_) {
    LogFailure(env, "a reference to the activity");
    if (currActivity_) env->DeleteGlobalRef(currActivity_);
    if (activityClass_) env->DeleteGlobalRef(activityClass_);
    currActivity_ = nullptr;
    activityClass_ = nullptr;
    return;
  }
  QV_LOG_INFO("Android host: activity of " << playerClass_ << " fetched");
}

JNIEnv* AndroidHost::ReadyEnv(std::string_view method) {
  if (!currActivity_) {
    QV_LOG_WARN("Android host: no host activity, " << method << " dropped");
    return nullptr;
  }
  JNIEnv* env = Env();
  // A JNI call with an exception pending is not allowed; one left by other code goes first.
  if (env && env->ExceptionCheck()) LogFailure(env, "a call before " + std::string(method));
  return env;
}

void AndroidHost::CallStatic(std::string_view method, std::optional<int> arg) {
  JNIEnv* env = ReadyEnv(method);
  if (!env) return;
  std::string name(method);
  jmethodID id = env->GetStaticMethodID(activityClass_, name.c_str(), arg ? "(I)V" : "()V");
  if (!id) return LogFailure(env, "static method " + name);
  if (arg)
    env->CallStaticVoidMethod(activityClass_, id, jint(*arg));
  else
    env->CallStaticVoidMethod(activityClass_, id);
  if (env->ExceptionCheck()) LogFailure(env, name);
}

void AndroidHost::CallInstance(std::string_view method, int arg) {
  JNIEnv* env = ReadyEnv(method);
  if (!env) return;
  std::string name(method);
  jmethodID id = env->GetMethodID(activityClass_, name.c_str(), "(I)V");
  if (!id) return LogFailure(env, "method " + name);
  env->CallVoidMethod(currActivity_, id, jint(arg));
  if (env->ExceptionCheck()) LogFailure(env, name);
}

}  // namespace qv::game

// ---- the host's way in ------------------------------------------------------------

// Runs when the host loads the game's library, before anything else of it: the VM
// every later call attaches to.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  qv::game::AndroidHost::SetJavaVM(vm);
  return JNI_VERSION_1_6;
}

// com.quivra.player.QuivraNative.sendMessage(objectName, method, text): any thread of
// the host. Only queued here; the bridge delivers it on the main thread next frame.
extern "C" JNIEXPORT void JNICALL Java_com_quivra_player_QuivraNative_sendMessage(
    JNIEnv* env, jclass /*cls*/, jstring objectName, jstring method, jstring text) {
  using qv::game::Utf8;
  std::string object = Utf8(env, objectName);
  std::string name = Utf8(env, method);
  if (object.empty() || name.empty()) {
    QV_LOG_WARN("Android host: a message without an object or a method name, dropped");
    return;
  }
  qv::game::HostInbox::Post(std::move(object), std::move(name), Utf8(env, text));
}

namespace qv::game {

#ifdef __ANDROID__
std::unique_ptr<PlatformHost> CreateDefaultHost() {
  return std::make_unique<AndroidHost>(
      AndroidHost::GetJavaVM(),
      Config::GetString("sdk.androidPlayerClass", AndroidHost::kDefaultPlayerClass));
}
#endif

}  // namespace qv::game

#endif
