/*
 * Renders a sound effect from parameters into one channel of float samples. Render sums the layers
 * into a shared buffer, then removes the offset, levels, optionally saturates, fades the end and
 * scales to the requested peak, in that order. Each layer runs an oscillator, noise or a plucked
 * string through an optional filter and a volume envelope, sample by sample. All randomness
 * derives from the seed in the parameters, so a sound can be rendered again.
 */
#include "engine/audio/sfx_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {
namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
// ln(1000): an exponential that has fallen by 60 dB.
constexpr float kLn60dB = 6.9077553f;

class Rng {
 public:
  // A zero state would stay zero through every shift and xor, so seed 0 is swapped for a fixed
  // value.
  explicit Rng(uint32_t seed) : state_(seed ? seed : 0x6d2b79f5u) {}
  // xorshift32: tiny, and the same numbers on every platform.
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  float Bipolar() { return float(Next() >> 8) * (2.0f / 16777216.0f) - 1.0f; }

 private:
  uint32_t state_;
};

// Positive ends glide by ratio, which sounds even in pitch: halfway from 200 to 800 is 400, not
// 500. An end at or below zero has no such ratio and gets a straight line.
float Glide(float from, float to, float seconds, float t) {
  if (seconds <= 0.0f || t >= seconds) return to;
  float u = std::max(0.0f, t / seconds);
  if (from > 0.0f && to > 0.0f) return from * std::pow(to / from, u);
  return from + (to - from) * u;
}

// Removes the step of a naive saw/square edge (polyBLEP), so high notes do not alias.
float PolyBlep(float t, float dt) {
  // t is the phase after the edge and dt the phase step. The correction runs from -1 at the edge
  // to 0 one step later, and from 0 to 1 over the step before it.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0f;
  }
  if (t > 1.0f - dt) {
    t = (t - 1.0f) / dt;
    return t * t + t + t + 1.0f;
  }
  return 0.0f;
}

// RBJ cookbook biquad.
class Biquad {
 public:
  // Past samples are kept when the coefficients change, so a sweep does not restart the filter.
  // The cutoff stays under half the sample rate and q above zero, which keeps the divisions valid.
  void Set(SfxFilter type, float cutoff, float q, float rate) {
    cutoff = std::clamp(cutoff, 10.0f, rate * 0.45f);
    q = std::max(0.1f, q);
    float w = kTwoPi * cutoff / rate;
    float cw = std::cos(w), alpha = std::sin(w) / (2.0f * q);
    float b0 = 0, b1 = 0, b2 = 0;
    switch (type) {
      case SfxFilter::LowPass: b0 = b2 = (1 - cw) / 2, b1 = 1 - cw; break;
      case SfxFilter::HighPass: b0 = b2 = (1 + cw) / 2, b1 = -(1 + cw); break;
      case SfxFilter::BandPass: b0 = alpha, b1 = 0, b2 = -alpha; break;
      // Numerator equal to the denominator: passes the signal unchanged.
      case SfxFilter::None: b0 = 1 + alpha, b1 = -2 * cw, b2 = 1 - alpha; break;
    }
    float a0 = 1 + alpha;
    b0_ = b0 / a0, b1_ = b1 / a0, b2_ = b2 / a0;
    a1_ = -2 * cw / a0, a2_ = (1 - alpha) / a0;
  }
  float Process(float x) {
    float y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_, x1_ = x, y2_ = y1_, y1_ = y;
    return y;
  }

 private:
  float b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  float x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Karplus-Strong string: a noise burst circulating in a delay line one
// period long, softened a little on every pass.
class Pluck {
 public:
  // The buffer holds one period of 20 Hz, the lowest pitch Next allows, plus room to interpolate.
  // Filling it draws from the caller's rng, so its length also shifts the numbers a noise layer
  // gets afterwards.
  Pluck(float rate, float brightness, Rng& rng)
      : buffer_(size_t(rate / 20.0f) + 4, 0.0f), brightness_(std::clamp(brightness, 0.0f, 1.0f)) {
    // Brighter strings get a brighter burst and lose less per pass.
    float smooth = 0.0f, keep = 0.15f + 0.8f * brightness_;
    for (float& s : buffer_) {
      smooth += keep * (rng.Bipolar() - smooth);
      s = smooth;
    }
    loss_ = 0.990f + 0.0095f * brightness_;
  }
  float Next(float freq, float rate) {
    // At 44100 Hz a 441 Hz note reads 100 samples back. The upper limit keeps the wrapped read
    // position inside the buffer.
    float period = std::clamp(rate / std::max(freq, 20.0f), 2.0f, float(buffer_.size() - 2));
    float readPos = float(write_) - period;
    if (readPos < 0) readPos += float(buffer_.size());
    size_t i0 = size_t(readPos);
    float frac = readPos - float(i0);
    size_t i1 = (i0 + 1) % buffer_.size();
    float y = buffer_[i0] + (buffer_[i1] - buffer_[i0]) * frac;
    // Full brightness keeps y as it is; zero averages it with the previous sample, which dulls the
    // tone on each pass.
    float damped = brightness_ * y + (1.0f - brightness_) * 0.5f * (y + previous_);
    previous_ = y;
    float out = damped * loss_;
    buffer_[write_] = out;
    write_ = (write_ + 1) % buffer_.size();
    return out;
  }

 private:
  std::vector<float> buffer_;
  size_t write_ = 0;
  float brightness_;
  float loss_ = 0.995f;
  float previous_ = 0.0f;
};

// `wobbleSeed` is the same for every layer, so layers that jitter (the
// formants of one voice) wobble together.
void RenderLayer(const SfxLayer& layer, uint32_t seed, uint32_t wobbleSeed, float rate,
                 std::vector<float>& mix) {
  Rng rng(seed);
  Rng wobble(wobbleSeed);
  Pluck pluck(rate, layer.brightness, rng);
  Biquad filter;
  float phase = 0.0f, wander = 0.0f, wanderTarget = 0.0f;
  const float dt = 1.0f / rate;
  const size_t first = size_t(std::max(0.0f, layer.delay) * rate);
  const float decay = std::max(layer.decay, 0.001f);
  for (size_t n = first; n < mix.size(); ++n) {
    float t = float(n - first) * dt;
    float env;
    if (t < layer.attack) {
      env = t / layer.attack;
    } else if (t < layer.attack + layer.hold) {
      env = 1.0f;
    } else {
      env = std::exp(-kLn60dB * (t - layer.attack - layer.hold) / decay);
      // This level is 80 dB down, reached after 4/3 of the decay time; the envelope only falls
      // from here, so the rest is skipped.
      if (env < 1e-4f) break;
    }

    float freq = Glide(layer.freqStart, layer.freqEnd, layer.slide, t);
    if (layer.jumpTime > 0.0f && t >= layer.jumpTime) freq *= layer.jumpRatio;
    float semis = 0.0f;
    if (layer.vibratoDepth != 0.0f)
      semis += layer.vibratoDepth * std::sin(kTwoPi * layer.vibratoRate * t);
    if (layer.jitter != 0.0f) {
      // A new random target every ~25 ms, approached smoothly: a voice's wobble, not a buzz.
      if (n % size_t(rate / 40.0f + 1.0f) == 0) wanderTarget = wobble.Bipolar();
      wander += (wanderTarget - wander) * (60.0f * dt);
      semis += layer.jitter * wander;
    }
    if (semis != 0.0f) freq *= std::exp2(semis / 12.0f);
    float step = std::clamp(freq * dt, 0.0f, 0.5f);

    float x = 0.0f;
    switch (layer.wave) {
      case SfxWave::Sine: x = std::sin(kTwoPi * phase); break;
      case SfxWave::Triangle: x = 1.0f - 4.0f * std::abs(phase - 0.5f); break;
      case SfxWave::Saw: x = 2.0f * phase - 1.0f - PolyBlep(phase, step); break;
      case SfxWave::Square: {
        float duty = std::clamp(layer.duty, 0.05f, 0.95f);
        // The square has a rising edge at phase 0 and a falling one at duty, hence two corrections
        // of opposite sign. The second shifts the phase so that its edge sits at 0: with duty
        // 0.25, phase 0.25 becomes 0.
        x = phase < duty ? 1.0f : -1.0f;
        x += PolyBlep(phase, step);
        x -= PolyBlep(std::fmod(phase + 1.0f - duty, 1.0f), step);
        break;
      }
      case SfxWave::Noise: x = rng.Bipolar(); break;
      case SfxWave::Pluck: x = pluck.Next(freq, rate); break;
    }
    phase += step;
    // One subtraction is enough, as a step is at most 0.5.
    if (phase >= 1.0f) phase -= 1.0f;

    if (layer.filter != SfxFilter::None) {
      // Coefficients every 16 samples: a smooth sweep at a fraction of the cost.
      if ((n - first) % 16 == 0)
        filter.Set(layer.filter, Glide(layer.cutoffStart, layer.cutoffEnd, layer.cutoffSlide, t),
                   layer.resonance, rate);
      x = filter.Process(x);
    }
    mix[n] += x * env * layer.gain;
  }
}

float Peak(const std::vector<float>& s) {
  float p = 0.0f;
  for (float v : s) p = std::max(p, std::abs(v));
  return p;
}

void Scale(std::vector<float>& s, float k) {
  for (float& v : s) v *= k;
}

}  // namespace

std::vector<float> SfxSynth::Render(const SfxParams& params, int sampleRate) {
  const float rate = float(std::max(8000, sampleRate));
  std::vector<float> out(size_t(std::max(0.0f, params.duration) * rate), 0.0f);
  if (out.empty()) return out;
  // The index goes into the first seed so that two equal noise layers do not share their samples.
  for (size_t i = 0; i < params.layers.size(); ++i)
    RenderLayer(params.layers[i], params.seed * 0x9e3779b9u + uint32_t(i) * 0x85ebca6bu + 1,
                params.seed * 0xc2b2ae35u + 7, rate, out);

  // DC blocker (one pole at ~35 Hz): noise and plucks leave offsets that click.
  float x1 = 0.0f, y1 = 0.0f;
  for (float& v : out) {
    float y = v - x1 + 0.995f * y1;
    x1 = v, y1 = y;
    v = y;
  }
  float peak = Peak(out);
  if (peak <= 0.0f) return out;
  Scale(out, 1.0f / peak);
  // The peak is 1 here, so drive bites the same whatever the layer gains add up to. Dividing by
  // tanh(drive) keeps it at 1: with drive 3, a sample of 0.5 rises to about 0.91.
  if (params.drive > 1.0f) {
    const float norm = 1.0f / std::tanh(params.drive);
    for (float& v : out) v = std::tanh(params.drive * v) * norm;
  }
  // A short fade at the end: a cut-off tail would click.
  const size_t fade = std::min(out.size(), size_t(0.005f * rate));
  for (size_t i = 0; i < fade; ++i) out[out.size() - 1 - i] *= float(i) / float(fade);
  // The fade may have cut the loudest sample, so the peak is measured again.
  peak = Peak(out);
  if (peak > 0.0f) Scale(out, std::clamp(params.peak, 0.0f, 1.0f) / peak);
  return out;
}

const char* ToString(SfxWave wave) {
  switch (wave) {
    case SfxWave::Sine: return "sine";
    case SfxWave::Triangle: return "triangle";
    case SfxWave::Square: return "square";
    case SfxWave::Saw: return "saw";
    case SfxWave::Noise: return "noise";
    case SfxWave::Pluck: return "pluck";
  }
  return "sine";
}

const char* ToString(SfxFilter filter) {
  switch (filter) {
    case SfxFilter::None: return "none";
    case SfxFilter::LowPass: return "lowpass";
    case SfxFilter::HighPass: return "highpass";
    case SfxFilter::BandPass: return "bandpass";
  }
  return "none";
}

// Matching against ToString keeps the spelling in one place; a new wave must join this list too.
// Unknown text leaves wave untouched.
bool FromString(const std::string& text, SfxWave& wave) {
  for (SfxWave w : {SfxWave::Sine, SfxWave::Triangle, SfxWave::Square, SfxWave::Saw, SfxWave::Noise,
                    SfxWave::Pluck}) {
    if (text == ToString(w)) {
      wave = w;
      return true;
    }
  }
  return false;
}

bool FromString(const std::string& text, SfxFilter& filter) {
  for (SfxFilter f :
       {SfxFilter::None, SfxFilter::LowPass, SfxFilter::HighPass, SfxFilter::BandPass}) {
    if (text == ToString(f)) {
      filter = f;
      return true;
    }
  }
  return false;
}

}  // namespace qv
