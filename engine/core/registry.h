#pragma once
// Component registry and field reflection.
//
// Every component type registers its name once (QV_REGISTER_COMPONENT in
// its .cpp) and lists its serialised fields in Reflect():
//
//   void Reflect(Reflector& r) override {
//     r.Field("speed", speed);
//     r.Field("target", target);     // Handle<GameObject>: a path in data files
//     r.Field("sprite", sprite);     // std::shared_ptr<Sprite>: a resource path
//   }
//
// The same visitor loads scenes and prefabs from JSON and copies components
// for Instantiate (references inside the copied tree are remapped).
// Messages (SendMessage, buttons bound by method name) are registered with
//   static void RegisterMessages(MessageTable<T>& m) { m.Add("Foo_Click", &T::Foo_Click); }

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/asset.h"
#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/resources.h"

namespace qv {

class GameObject;

/// How object, component and asset references are written and read.
class RefContext {
 public:
  virtual ~RefContext() = default;
  virtual nlohmann::json SaveObject(GameObject* object) = 0;
  /// Null with an empty error for a null reference; null with an error when unresolved.
  virtual GameObject* LoadObject(const nlohmann::json& j, std::string& error) = 0;
  virtual nlohmann::json SaveComponent(Component* c) = 0;
  virtual Component* LoadComponent(const nlohmann::json& j, const char* typeName,
                                   const std::function<bool(Component*)>& isType,
                                   std::string& error) = 0;
  /// Asset pointers are kept as they are in copies; data files name them by path.
  virtual nlohmann::json SaveAsset(const std::shared_ptr<Asset>& a);
  /// Returns true and sets `out` when this context resolves the reference itself.
  virtual bool LoadAsset(const nlohmann::json& j, std::shared_ptr<Asset>& out) {
    (void)j;
    (void)out;
    return false;
  }
};

template <class T, class Enable = void>
struct FieldCodec;

class Reflector {
 public:
  Reflector(nlohmann::json& data, bool loading, RefContext* context)
      : data_(data), loading_(loading), ctx_(context) {}

  bool IsLoading() const { return loading_; }
  bool IsSaving() const { return !loading_; }
  RefContext* context() const { return ctx_; }

  /// Saves `value` under `name`, or loads it when the data has that key
  /// (absent keys keep the field's default).
  template <class T>
  void Field(const char* name, T& value) {
    if (!loading_) {
      data_[name] = FieldCodec<T>::Save(value, *this);
      return;
    }
    auto it = data_.find(name);
    if (it == data_.end()) return;
    visited_.push_back(name);
    std::string err;
    if (!FieldCodec<T>::Load(*it, value, *this, err))
      errors_.push_back(std::string(name) + ": " + err);
  }

  const std::vector<std::string>& errors() const { return errors_; }
  /// Keys of the data that no Field() asked for (typos in data files).
  std::vector<std::string> UnknownKeys() const;

 private:
  nlohmann::json& data_;
  bool loading_;
  RefContext* ctx_;
  std::vector<std::string> errors_;
  std::vector<std::string> visited_;
};

// ---- codecs --------------------------------------------------------------

template <>
struct FieldCodec<bool> {
  static nlohmann::json Save(const bool& v, Reflector&) { return v; }
  static bool Load(const nlohmann::json& j, bool& v, Reflector&, std::string& e) {
    if (!j.is_boolean()) return e = "expected true or false", false;
    v = j.get<bool>();
    return true;
  }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static nlohmann::json Save(const T& v, Reflector&) { return v; }
  static bool Load(const nlohmann::json& j, T& v, Reflector&, std::string& e) {
    if (!j.is_number_integer()) return e = "expected an integer", false;
    v = j.get<T>();
    return true;
  }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static nlohmann::json Save(const T& v, Reflector&) { return v; }
  static bool Load(const nlohmann::json& j, T& v, Reflector&, std::string& e) {
    if (!j.is_number()) return e = "expected a number", false;
    v = j.get<T>();
    return true;
  }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_enum_v<T>>> {
  static nlohmann::json Save(const T& v, Reflector&) { return static_cast<int64_t>(v); }
  static bool Load(const nlohmann::json& j, T& v, Reflector&, std::string& e) {
    if (!j.is_number_integer()) return e = "expected an integer (enum)", false;
    v = static_cast<T>(j.get<int64_t>());
    return true;
  }
};

template <>
struct FieldCodec<std::string> {
  static nlohmann::json Save(const std::string& v, Reflector&) { return v; }
  static bool Load(const nlohmann::json& j, std::string& v, Reflector&, std::string& e) {
    if (!j.is_string()) return e = "expected a string", false;
    v = j.get<std::string>();
    return true;
  }
};

template <int N>
struct FieldCodec<glm::vec<N, float, glm::defaultp>> {
  using V = glm::vec<N, float, glm::defaultp>;
  static nlohmann::json Save(const V& v, Reflector&) {
    auto a = nlohmann::json::array();
    for (int i = 0; i < N; ++i) a.push_back(v[i]);
    return a;
  }
  static bool Load(const nlohmann::json& j, V& v, Reflector&, std::string& e) {
    // A vector may be written shorter: [x, y] for a vec3 keeps z.
    if (!j.is_array() || j.empty() || j.size() > size_t(N))
      return e = "expected an array of up to " + std::to_string(N) + " numbers", false;
    for (size_t i = 0; i < j.size(); ++i) {
      if (!j[i].is_number()) return e = "expected numbers", false;
      v[int(i)] = j[i].get<float>();
    }
    return true;
  }
};

template <>
struct FieldCodec<Color> {
  static nlohmann::json Save(const Color& c, Reflector&) { return {c.r, c.g, c.b, c.a}; }
  /// [r, g, b(, a)] in 0..1 or "#RRGGBB(AA)".
  static bool Load(const nlohmann::json& j, Color& c, Reflector&, std::string& e);
};

template <class T>
struct FieldCodec<std::vector<T>> {
  static nlohmann::json Save(const std::vector<T>& v, Reflector& r) {
    auto a = nlohmann::json::array();
    for (const auto& x : v) a.push_back(FieldCodec<T>::Save(x, r));
    return a;
  }
  static bool Load(const nlohmann::json& j, std::vector<T>& v, Reflector& r, std::string& e) {
    if (!j.is_array()) return e = "expected an array", false;
    std::vector<T> out(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
      std::string inner;
      if (!FieldCodec<T>::Load(j[i], out[i], r, inner)) {
        e = "[" + std::to_string(i) + "] " + inner;
        return false;
      }
    }
    v = std::move(out);
    return true;
  }
};

template <>
struct FieldCodec<Handle<GameObject>> {
  static nlohmann::json Save(const Handle<GameObject>& h, Reflector& r);
  static bool Load(const nlohmann::json& j, Handle<GameObject>& h, Reflector& r, std::string& e);
};

template <class T>
struct FieldCodec<Handle<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static nlohmann::json Save(const Handle<T>& h, Reflector& r) {
    if (!r.context()) return nullptr;
    return r.context()->SaveComponent(h.Get());
  }
  static bool Load(const nlohmann::json& j, Handle<T>& h, Reflector& r, std::string& e) {
    if (j.is_null()) {
      h = nullptr;
      return true;
    }
    if (!r.context()) return e = "references cannot be read here", false;
    Component* c = r.context()->LoadComponent(
        j, TypeNameOf(), [](Component* x) { return dynamic_cast<T*>(x) != nullptr; }, e);
    if (!c && !e.empty()) return false;
    h = static_cast<T*>(c);
    return true;
  }
  static const char* TypeNameOf() {
    if constexpr (requires { T::kTypeName; }) return T::kTypeName;
    return "Component";
  }
};

template <class T>
struct FieldCodec<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Asset, T>>> {
  static nlohmann::json Save(const std::shared_ptr<T>& a, Reflector& r) {
    if (r.context()) return r.context()->SaveAsset(a);
    return AssetPath(a);
  }
  static bool Load(const nlohmann::json& j, std::shared_ptr<T>& a, Reflector& r, std::string& e) {
    if (j.is_null() || (j.is_string() && j.get<std::string>().empty())) {
      a = nullptr;
      return true;
    }
    std::shared_ptr<Asset> base;
    if (r.context() && r.context()->LoadAsset(j, base)) {
      a = std::dynamic_pointer_cast<T>(base);
      if (base && !a) return e = "asset of the wrong type", false;
      return true;
    }
    if (!j.is_string()) return e = "expected a resource path", false;
    a = LoadAssetForField<T>(j.get<std::string>());
    if (!a) return e = "no resource '" + j.get<std::string>() + "'", false;
    return true;
  }
  static nlohmann::json AssetPath(const std::shared_ptr<T>& a) {
    return a ? nlohmann::json(a->path) : nlohmann::json(nullptr);
  }
};

// ---- registry ------------------------------------------------------------

/// Named methods a component type exposes to SendMessage and button bindings.
template <class T>
class MessageTable {
 public:
  using Fn = std::function<void(Component&, const std::string&)>;
  explicit MessageTable(std::unordered_map<std::string, Fn>& out) : out_(out) {}
  void Add(const std::string& name, void (T::*method)()) {
    out_[name] = [method](Component& c, const std::string&) { (static_cast<T&>(c).*method)(); };
  }
  void Add(const std::string& name, void (T::*method)(const std::string&)) {
    out_[name] = [method](Component& c, const std::string& a) { (static_cast<T&>(c).*method)(a); };
  }
  void Add(const std::string& name, void (T::*method)(std::string)) {
    out_[name] = [method](Component& c, const std::string& a) { (static_cast<T&>(c).*method)(a); };
  }

 private:
  std::unordered_map<std::string, Fn>& out_;
};

struct ComponentType {
  std::string name;
  std::function<std::unique_ptr<Component>()> create;
  std::unordered_map<std::string, std::function<void(Component&, const std::string&)>> messages;
  const std::function<void(Component&, const std::string&)>* FindMethod(std::string_view m) const {
    auto it = messages.find(std::string(m));
    return it == messages.end() ? nullptr : &it->second;
  }
};

class ComponentRegistry {
 public:
  static void Register(ComponentType type);
  static const ComponentType* Find(std::string_view name);
  static std::unique_ptr<Component> Create(std::string_view name);
  static std::vector<std::string> Names();
};

template <class T>
struct ComponentRegistrar {
  ComponentRegistrar() {
    ComponentType t;
    t.name = T::kTypeName;
    t.create = [] { return std::make_unique<T>(); };
    if constexpr (requires(MessageTable<T> & m) { T::RegisterMessages(m); }) {
      MessageTable<T> table(t.messages);
      T::RegisterMessages(table);
    }
    ComponentRegistry::Register(std::move(t));
  }
};

}  // namespace qv

#define QV_REGISTER_COMPONENT(Type) \
  static const ::qv::ComponentRegistrar<Type> qv_component_registrar_##Type{};
