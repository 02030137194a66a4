#pragma once
// Sound effect parameters as JSON, so a preset can be dumped, edited and rendered.

#include <string>

#include "engine/audio/sfx_synth.h"

namespace qv {

std::string SfxToJson(const SfxParams& params);
/// Fills `params` from JSON text (missing keys keep their defaults). False
/// and `error` set on bad JSON, an unknown key or a bad value.
bool SfxFromJson(const std::string& text, SfxParams& params, std::string& error);

}  // namespace qv
