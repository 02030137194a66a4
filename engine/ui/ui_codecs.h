#pragma once
// Field codecs the UI's data needs: small structs written as JSON objects
// ({"normalColor": "#FFFFFF", ...}) and enums written by name ("MiddleCenter").
//
//   struct ColorBlock { ...; void Reflect(Reflector& r); };
//   template <> struct qv::FieldCodec<ColorBlock> : qv::ui::StructCodec<ColorBlock> {};
//
//   QV_UI_ENUM_NAMES(TextAnchor, "UpperLeft", "UpperCenter", ...)  // names in value order

#include <iterator>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/registry.h"

namespace qv::ui {

/// A struct with `void Reflect(Reflector&)`, read and written as a JSON object.
/// Unknown keys are errors, as they are for components.
template <class T>
struct StructCodec {
  static nlohmann::json Save(const T& v, Reflector& r) {
    nlohmann::json data = nlohmann::json::object();
    Reflector inner(data, false, r.context());
    const_cast<T&>(v).Reflect(inner);
    return data;
  }
  static bool Load(const nlohmann::json& j, T& v, Reflector& r, std::string& e) {
    if (!j.is_object()) return e = "expected an object {...}", false;
    nlohmann::json data = j;
    Reflector inner(data, true, r.context());
    v.Reflect(inner);
    for (const auto& err : inner.errors()) e += (e.empty() ? "" : "; ") + err;
    for (const auto& k : inner.UnknownKeys()) e += (e.empty() ? "" : "; ") + k + ": unknown field";
    return e.empty();
  }
};

/// Names of an enum's values in value order (QV_UI_ENUM_NAMES fills it in).
template <class T>
struct EnumNames;

/// An enum written by its name; a plain integer is read as well.
template <class T>
struct NamedEnumCodec {
  static constexpr auto& kNames = EnumNames<T>::names;
  static constexpr size_t kCount = std::size(EnumNames<T>::names);
  static nlohmann::json Save(const T& v, Reflector&) {
    auto i = size_t(v);
    return i < kCount ? nlohmann::json(std::string(kNames[i])) : nlohmann::json(int(i));
  }
  static bool Load(const nlohmann::json& j, T& v, Reflector&, std::string& e) {
    if (j.is_number_integer()) {
      auto i = j.get<int64_t>();
      if (i < 0 || i >= int64_t(kCount)) return e = "enum value out of range", false;
      v = T(i);
      return true;
    }
    if (j.is_string()) {
      auto s = j.get<std::string>();
      for (size_t i = 0; i < kCount; ++i)
        if (kNames[i] == s) return v = T(i), true;
    }
    e = "expected one of";
    for (auto n : kNames) e += " " + std::string(n);
    return false;
  }
};

}  // namespace qv::ui

/// Gives an enum of qv::ui its names, in value order, for data files. Use at global scope.
#define QV_UI_ENUM_NAMES(Enum, ...)                            \
  template <>                                                  \
  struct qv::ui::EnumNames<qv::ui::Enum> {                     \
    static constexpr std::string_view names[] = {__VA_ARGS__}; \
  };                                                           \
  template <>                                                  \
  struct qv::FieldCodec<qv::ui::Enum> : qv::ui::NamedEnumCodec<qv::ui::Enum> {};
