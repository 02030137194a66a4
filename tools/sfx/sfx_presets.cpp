#include "tools/sfx/sfx_presets.h"

namespace qv {
namespace {

SfxLayer Layer(SfxWave wave, float gain, float freqStart, float freqEnd, float slide, float decay) {
  SfxLayer l;
  l.wave = wave;
  l.gain = gain;
  l.freqStart = freqStart;
  l.freqEnd = freqEnd;
  l.slide = slide;
  l.decay = decay;
  return l;
}

SfxLayer Filtered(SfxLayer l, SfxFilter filter, float cutoffStart, float cutoffEnd,
                  float cutoffSlide, float q) {
  l.filter = filter;
  l.cutoffStart = cutoffStart;
  l.cutoffEnd = cutoffEnd;
  l.cutoffSlide = cutoffSlide;
  l.resonance = q;
  return l;
}

std::vector<SfxParams> Build() {
  std::vector<SfxParams> all;

  {  // A bow string let go: a plucked string that bends down a little, the
     // air the arrow leaves in, and a soft knock of the limbs.
    SfxParams p{"bow_shoot", 0.5f, 0.8f, 1.0f, 1, {}};
    SfxLayer string = Filtered(Layer(SfxWave::Pluck, 1.0f, 180, 150, 0.05f, 0.35f),
                               SfxFilter::LowPass, 2500, 700, 0.25f, 0.7f);
    string.attack = 0.001f;
    string.brightness = 0.35f;
    SfxLayer air = Filtered(Layer(SfxWave::Noise, 0.35f, 0, 0, 0, 0.18f), SfxFilter::BandPass, 2500,
                            700, 0.18f, 0.9f);
    air.attack = 0.015f;
    p.layers = {string, air, Layer(SfxWave::Sine, 0.5f, 110, 70, 0.06f, 0.09f)};
    all.push_back(p);
  }
  {  // An arrow biting into a target: a falling low knock, a short dull crack
     // and a hint of wood.
    SfxParams p{"arrow_hit", 0.25f, 0.85f, 1.6f, 2, {}};
    SfxLayer knock = Layer(SfxWave::Sine, 1.0f, 180, 60, 0.05f, 0.16f);
    knock.attack = 0.001f;
    p.layers = {knock,
                Filtered(Layer(SfxWave::Noise, 0.7f, 0, 0, 0, 0.06f), SfxFilter::LowPass, 2200, 300,
                         0.04f, 0.8f),
                Layer(SfxWave::Triangle, 0.25f, 520, 380, 0.03f, 0.05f)};
    all.push_back(p);
  }
  {  // A body blow: a punchy thump with a bright edge.
    SfxParams p{"hit", 0.3f, 0.85f, 2.0f, 3, {}};
    SfxLayer crack = Filtered(Layer(SfxWave::Noise, 0.9f, 0, 0, 0, 0.15f), SfxFilter::LowPass, 4000,
                              500, 0.08f, 1.0f);
    crack.attack = 0.001f;
    SfxLayer edge = Filtered(Layer(SfxWave::Square, 0.3f, 300, 150, 0.05f, 0.07f),
                             SfxFilter::BandPass, 900, 900, 0, 1.5f);
    edge.duty = 0.3f;
    p.layers = {crack, Layer(SfxWave::Sine, 1.0f, 140, 50, 0.1f, 0.2f), edge};
    all.push_back(p);
  }
  {  // A low pained grunt, "ugh": a buzzing voice through two formants with
     // breath and a chest thump.
    SfxParams p{"hurt_1", 0.4f, 0.8f, 1.3f, 4, {}};
    SfxLayer voice = Filtered(Layer(SfxWave::Saw, 1.0f, 150, 105, 0.3f, 0.22f), SfxFilter::BandPass,
                              700, 620, 0.3f, 2.5f);
    voice.attack = 0.02f;
    voice.hold = 0.08f;
    voice.jitter = 0.6f;
    SfxLayer formant = voice;
    formant.gain = 0.55f;
    formant.cutoffStart = 1150;
    formant.cutoffEnd = 1000;
    formant.resonance = 3.0f;
    SfxLayer breath = Filtered(Layer(SfxWave::Noise, 0.12f, 0, 0, 0, 0.12f), SfxFilter::BandPass,
                               1800, 1800, 0, 1.0f);
    breath.attack = 0.01f;
    p.layers = {voice, formant, breath, Layer(SfxWave::Sine, 0.25f, 75, 60, 0.1f, 0.15f)};
    all.push_back(p);
  }
  {  // A higher, shorter "oof" that starts with the blow.
    SfxParams p{"hurt_2", 0.3f, 0.8f, 1.4f, 5, {}};
    SfxLayer voice = Filtered(Layer(SfxWave::Saw, 1.0f, 190, 130, 0.2f, 0.18f), SfxFilter::BandPass,
                              850, 760, 0.2f, 3.0f);
    voice.attack = 0.012f;
    voice.hold = 0.04f;
    voice.jitter = 0.4f;
    SfxLayer formant = voice;
    formant.gain = 0.45f;
    formant.cutoffStart = 1400;
    formant.cutoffEnd = 1250;
    formant.resonance = 3.5f;
    SfxLayer impact = Filtered(Layer(SfxWave::Noise, 0.4f, 0, 0, 0, 0.04f), SfxFilter::LowPass,
                               1500, 1500, 0, 0.7f);
    impact.attack = 0.001f;
    p.layers = {voice, formant,
                Filtered(Layer(SfxWave::Noise, 0.1f, 0, 0, 0, 0.05f), SfxFilter::HighPass, 2500,
                         2500, 0, 0.7f),
                impact};
    all.push_back(p);
  }
  {  // A button press: a tiny bright tick over a soft tone.
    SfxParams p{"click", 0.06f, 0.6f, 1.0f, 6, {}};
    SfxLayer tone = Layer(SfxWave::Sine, 1.0f, 2000, 1400, 0.01f, 0.025f);
    tone.attack = 0.0005f;
    SfxLayer tick = Filtered(Layer(SfxWave::Noise, 0.4f, 0, 0, 0, 0.006f), SfxFilter::HighPass,
                             5000, 5000, 0, 0.7f);
    tick.attack = 0.0005f;
    p.layers = {tone, tick, Layer(SfxWave::Triangle, 0.3f, 900, 900, 0, 0.02f)};
    all.push_back(p);
  }
  {  // A coin: two quick notes a fourth apart (B5 then E6), rounded off.
    SfxParams p{"coin", 0.4f, 0.6f, 1.0f, 7, {}};
    SfxLayer body = Filtered(Layer(SfxWave::Square, 0.7f, 988, 988, 0, 0.32f), SfxFilter::LowPass,
                             5000, 5000, 0, 0.7f);
    body.attack = 0.001f;
    body.hold = 0.05f;
    body.jumpTime = 0.075f;
    body.jumpRatio = 1.3348f;
    SfxLayer shine = Layer(SfxWave::Sine, 0.25f, 1976, 1976, 0, 0.2f);
    shine.jumpTime = body.jumpTime;
    shine.jumpRatio = body.jumpRatio;
    p.layers = {body, shine};
    all.push_back(p);
  }
  {  // Something swinging past: filtered noise rising through the band.
    SfxParams p{"whoosh", 0.35f, 0.7f, 1.0f, 8, {}};
    SfxLayer air = Filtered(Layer(SfxWave::Noise, 1.0f, 0, 0, 0, 0.2f), SfxFilter::BandPass, 300,
                            2200, 0.2f, 1.2f);
    air.attack = 0.12f;
    p.layers = {air};
    all.push_back(p);
  }
  {  // A panel or item appearing: a short upward blip.
    SfxParams p{"pop", 0.12f, 0.6f, 1.0f, 9, {}};
    SfxLayer blip = Layer(SfxWave::Sine, 1.0f, 400, 900, 0.04f, 0.08f);
    blip.attack = 0.001f;
    p.layers = {blip, Filtered(Layer(SfxWave::Noise, 0.2f, 0, 0, 0, 0.01f), SfxFilter::LowPass,
                               1000, 1000, 0, 0.7f)};
    all.push_back(p);
  }
  return all;
}

}  // namespace

const std::vector<SfxParams>& SfxPresets() {
  static const std::vector<SfxParams> presets = Build();
  return presets;
}

const SfxParams* FindSfxPreset(const std::string& name) {
  for (const auto& p : SfxPresets())
    if (p.name == name) return &p;
  return nullptr;
}

}  // namespace qv
