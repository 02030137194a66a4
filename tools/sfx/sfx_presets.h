#pragma once
// The built-in sound effect presets of quivra-sfx.

#include <string>
#include <vector>

#include "engine/audio/sfx_synth.h"

namespace qv {

/// Every preset, in the order --list prints them.
const std::vector<SfxParams>& SfxPresets();
/// The preset named `name`, or null.
const SfxParams* FindSfxPreset(const std::string& name);

}  // namespace qv
