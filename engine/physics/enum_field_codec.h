/*
 * Saves an enum value as its name and loads it from a name or an integer. names[i] stands for
 * value i, so the table must follow the enum's numbering from 0 without gaps. Load() changes v
 * only on success; otherwise it fills e and returns false.
 */
#pragma once
// EnumFieldCodec: reads and writes an enum field by name ("Kinematic"),
// accepting its number too. Internal to the physics module's .cpp files.

#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace qv {

template <class E, size_t N>
struct EnumFieldCodec {
  static nlohmann::json Save(E v, const std::array<const char*, N>& names) {
    // A negative value wraps to a huge index, so it misses the table too and is saved as a number.
    auto i = size_t(v);
    return i < N ? nlohmann::json(names[i]) : nlohmann::json(int64_t(v));
  }
  static bool Load(const nlohmann::json& j, E& v, const std::array<const char*, N>& names,
                   std::string& e) {
    if (j.is_number_integer()) {
      auto i = j.get<int64_t>();
      // The comma expression below sets the message and yields false. With three names, 3 is
      // already out of range.
      if (i < 0 || i >= int64_t(N))
        return e = "value " + std::to_string(i) + " out of range", false;
      v = E(i);
      return true;
    }
    if (j.is_string()) {
      const auto& s = j.get_ref<const std::string&>();
      for (size_t i = 0; i < N; ++i)
        if (s == names[i]) {
          v = E(i);
          return true;
        }
      std::string known;
      for (size_t i = 0; i < N; ++i) known += (i ? ", " : "") + std::string(names[i]);
      return e = "unknown value '" + s + "' (one of " + known + ")", false;
    }
    return e = "expected a name or a number", false;
  }
};

}  // namespace qv
