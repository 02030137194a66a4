#pragma once
// Whether a window build has a display to open a window on. Without one SDL falls back
// to drivers (offscreen, KMS) that run the game several times slower and say nothing;
// the game refuses instead and points at --headless. A driver named in SDL_VIDEODRIVER
// is the user's choice and is honoured.

#include <functional>
#include <optional>
#include <string>

namespace qv {

/// The environment lookup (getenv's shape), so that tests can pass their own.
using EnvLookup = std::function<const char*(const char*)>;

/// Null when a window can be tried; otherwise the text to print on the terminal.
std::optional<std::string> NoDisplayMessage(const EnvLookup& env);

}  // namespace qv
