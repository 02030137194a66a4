#pragma once
// UiEvent: the events of the UI controls (Unity's UnityEvent).
//
// Two kinds of listeners. Runtime ones are functions added in code; they get
// an id, because functions cannot be compared, and RemoveListener takes it:
//
//   int id = button->onClick.AddListener([this] { ButtonStart_Click(); });
//   button->onClick.RemoveListener(id);
//
// Persistent ones come from data files and survive Instantiate: each names a
// target object and a method registered for SendMessage,
//
//   "onClick": [{"target": "UIStartAdded", "method": "ButtonStart_Click"}]
//
// with an optional "argument" text. When the argument is left empty, an
// event that carries a value passes the value as text ("true", "0.5").
// Persistent listeners run first, then runtime ones in the order added.

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/game_object.h"
#include "engine/core/handle.h"
#include "engine/core/log.h"
#include "engine/ui/ui_codecs.h"

namespace qv::ui {

/// A listener stored in a data file: SendMessage(method, argument) to target.
struct PersistentCall {
  Handle<GameObject> target;
  std::string method;
  std::string argument;

  void Reflect(Reflector& r) {
    r.Field("target", target);
    r.Field("method", method);
    r.Field("argument", argument);
  }
};

namespace detail {
inline std::string EventValueText() { return {}; }
inline std::string EventValueText(bool v) { return v ? "true" : "false"; }
inline std::string EventValueText(float v) {
  std::string s = std::to_string(v);
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}
inline std::string EventValueText(int v) { return std::to_string(v); }
inline std::string EventValueText(const std::string& v) { return v; }
inline std::string EventValueText(glm::vec2 v) {
  return EventValueText(v.x) + "," + EventValueText(v.y);
}
}  // namespace detail

template <class... Args>
class UiEvent {
 public:
  using Listener = std::function<void(Args...)>;

  /// Adds a runtime listener; the id removes it again.
  int AddListener(Listener fn) {
    int id = ++nextId_;
    listeners_.push_back({id, std::move(fn)});
    return id;
  }
  /// Removes a runtime listener; unknown ids are ignored.
  void RemoveListener(int id) {
    std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
  }
  /// Removes every runtime listener; persistent ones stay, as in Unity.
  void RemoveAllListeners() { listeners_.clear(); }
  int listenerCount() const { return int(listeners_.size()); }

  /// Calls every listener. Listeners added or removed meanwhile take effect next time.
  void Invoke(Args... args) {
    auto calls = persistentCalls;
    auto listeners = listeners_;
    for (const auto& c : calls) {
      GameObject* go = c.target.Get();
      if (!go) {
        QV_LOG_WARN("event listener '" << c.method << "' has no target object");
        continue;
      }
      std::string arg = c.argument;
      if (arg.empty()) arg = detail::EventValueText(args...);
      go->SendMessage(c.method, arg);
    }
    for (const auto& e : listeners) e.fn(args...);
  }

  /// Listeners from data files.
  std::vector<PersistentCall> persistentCalls;

 private:
  struct Entry {
    int id;
    Listener fn;
  };
  std::vector<Entry> listeners_;
  int nextId_ = 0;
};

}  // namespace qv::ui

template <>
struct qv::FieldCodec<qv::ui::PersistentCall> : qv::ui::StructCodec<qv::ui::PersistentCall> {};

/// An event is written as the list of its persistent calls.
template <class... Args>
struct qv::FieldCodec<qv::ui::UiEvent<Args...>> {
  static nlohmann::json Save(const qv::ui::UiEvent<Args...>& ev, Reflector& r) {
    return FieldCodec<std::vector<qv::ui::PersistentCall>>::Save(ev.persistentCalls, r);
  }
  static bool Load(const nlohmann::json& j, qv::ui::UiEvent<Args...>& ev, Reflector& r,
                   std::string& e) {
    return FieldCodec<std::vector<qv::ui::PersistentCall>>::Load(j, ev.persistentCalls, r, e);
  }
};
