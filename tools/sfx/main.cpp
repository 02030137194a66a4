// quivra-sfx: renders sound effects to WAV files from presets or JSON parameters.
//
//   quivra-sfx --list
//   quivra-sfx bow_shoot -o content/sounds/shoot.wav --seed 3 --pitch 1.1
//   quivra-sfx --dump coin > coin.json   (edit, then)   quivra-sfx coin.json
//   quivra-sfx --all out/

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/audio/sfx_synth.h"
#include "engine/audio/wav_writer.h"
#include "tools/sfx/sfx_json.h"
#include "tools/sfx/sfx_presets.h"

namespace {

using namespace qv;

// Turns the command line into Options and does the first job that applies: list the presets, dump
// one as JSON, render them all into a folder, or render a single input. Both rendering jobs work
// on a copy of the parameters, let Apply put the command-line changes on top and pass the result
// to Render. The exit status is 2 for bad usage, 1 when the job failed and 0 otherwise.
constexpr const char* kUsage =
    "usage: quivra-sfx [options] PRESET|PARAMS.json\n"
    "       quivra-sfx --list | --dump PRESET | --all DIR\n"
    "options:\n"
    "  -o, --out FILE   output WAV (default: NAME.wav)\n"
    "  --seed N         variation of the noise and wobble\n"
    "  --pitch X        multiply every pitch by X\n"
    "  --peak X         peak level 0..1\n"
    "  --rate HZ        sample rate (default 44100)\n";

// A negative peak means the sound keeps its own. The seed needs the separate haveSeed flag because
// 0 is a valid seed too.
struct Options {
  std::string input;
  std::string out;
  std::string allDir;
  std::string dump;
  bool list = false;
  bool haveSeed = false;
  uint32_t seed = 1;
  float pitch = 1.0f;
  float peak = -1.0f;
  int rate = SfxSynth::kDefaultRate;
};

// The whole text must be one finite number: "", "1.5x", "inf" and "1e999" are all refused.
bool ParseNumber(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == '\0' && std::isfinite(value);
}

bool ParseArgs(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Steps over the value even when it does not parse. That does no harm, as a failed or
    // out-of-range value falls through to the last branch, which ends the program with the
    // option's name.
    auto next = [&](double& value) { return i + 1 < argc && ParseNumber(argv[++i], value); };
    double v = 0;
    if (a == "--list") {
      o.list = true;
    } else if ((a == "-o" || a == "--out") && i + 1 < argc) {
      o.out = argv[++i];
    } else if (a == "--all" && i + 1 < argc) {
      o.allDir = argv[++i];
    } else if (a == "--dump" && i + 1 < argc) {
      o.dump = argv[++i];
    } else if (a == "--seed" && next(v) && v >= 0) {
      o.seed = uint32_t(v);
      o.haveSeed = true;
    } else if (a == "--pitch" && next(v) && v > 0) {
      o.pitch = float(v);
    } else if (a == "--peak" && next(v) && v > 0 && v <= 1) {
      o.peak = float(v);
    } else if (a == "--rate" && next(v) && v >= 8000 && v <= 192000) {
      // The range check comes before the conversion to int; a fraction is cut off.
      o.rate = int(v);
    } else if (!a.empty() && a[0] != '-' && o.input.empty()) {
      // Only one input is accepted; a second word without a dash is a bad argument.
      o.input = a;
    } else {
      std::cerr << "quivra-sfx: bad argument '" << a << "'\n" << kUsage;
      return false;
    }
  }
  return true;
}

// Scales the pitches in place, so it must run once per copy: 1.1 turns 400 into 440, and a second
// call would give 484.
void Apply(const Options& o, SfxParams& p) {
  if (o.haveSeed) p.seed = o.seed;
  if (o.peak > 0) p.peak = o.peak;
  for (auto& l : p.layers) {
    l.freqStart *= o.pitch;
    l.freqEnd *= o.pitch;
  }
}

bool Render(const SfxParams& p, const Options& o, const std::string& path) {
  std::vector<float> samples = SfxSynth::Render(p, o.rate);
  if (samples.empty()) {
    std::cerr << "quivra-sfx: '" << p.name << "' renders no samples (duration 0?)\n";
    return false;
  }
  if (!WavWriter::Write(path, samples, o.rate)) return false;
  // Measured from the rendered samples, not taken from the parameters: 0.5 and -0.5 give peak 0.5
  // and rms 0.5.
  double sum = 0, peak = 0;
  for (float s : samples) {
    sum += double(s) * s;
    peak = std::max(peak, double(std::abs(s)));
  }
  std::printf("%s: %s, %.3f s, peak %.2f, rms %.3f\n", path.c_str(), p.name.c_str(),
              double(samples.size()) / o.rate, peak, std::sqrt(sum / double(samples.size())));
  return true;
}

// A name ending in .json is read as a file, anything else is looked up as a preset. The size check
// leaves a bare ".json" to the preset lookup.
bool LoadParams(const std::string& input, SfxParams& p) {
  if (input.size() > 5 && input.ends_with(".json")) {
    std::ifstream in(input);
    if (!in) {
      std::cerr << "quivra-sfx: cannot read " << input << "\n";
      return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    p = SfxParams{};
    // Set before parsing, so the file's stem is the name unless SfxFromJson changes it:
    // out/coin.json gives coin.
    p.name = std::filesystem::path(input).stem().string();
    std::string error;
    if (!SfxFromJson(text.str(), p, error)) {
      std::cerr << "quivra-sfx: " << input << ": " << error << "\n";
      return false;
    }
    return true;
  }
  const SfxParams* preset = FindSfxPreset(input);
  if (!preset) {
    std::cerr << "quivra-sfx: no preset '" << input << "' (see --list)\n";
    return false;
  }
  // A copy, so Apply cannot alter the preset itself.
  p = *preset;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseArgs(argc, argv, o)) return 2;
  if (o.list) {
    for (const auto& p : SfxPresets())
      std::printf("%-10s %.2f s, %zu layers\n", p.name.c_str(), double(p.duration),
                  p.layers.size());
    return 0;
  }
  if (!o.dump.empty()) {
    const SfxParams* p = FindSfxPreset(o.dump);
    if (!p) {
      std::cerr << "quivra-sfx: no preset '" << o.dump << "' (see --list)\n";
      return 1;
    }
    // Written without Apply, so --seed, --pitch and --peak do not affect a dump.
    std::cout << SfxToJson(*p) << "\n";
    return 0;
  }
  if (!o.allDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(o.allDir, ec);
    bool ok = true;
    for (SfxParams p : SfxPresets()) {
      Apply(o, p);
      // Render stands before && ok, so one failed preset does not keep the remaining ones from
      // being rendered.
      ok = Render(p, o, (std::filesystem::path(o.allDir) / (p.name + ".wav")).string()) && ok;
    }
    return ok ? 0 : 1;
  }
  if (o.input.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  SfxParams p;
  if (!LoadParams(o.input, p)) return 1;
  Apply(o, p);
  // Without -o the file is named after the sound, not the input path, and lands in the current
  // folder.
  return Render(p, o, o.out.empty() ? p.name + ".wav" : o.out) ? 0 : 1;
}
