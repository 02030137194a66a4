/*
 * Keeps the sources, their voices and the device clock in one process-wide state and drives
 * whichever backend is open. Play and PlayOneShot look up the source, start a voice through the
 * backend and store it with its clip; Update then advances the clock and drops voices the backend
 * no longer reports as active. Init chooses SDL or the null backend, and Shutdown stops the voices
 * but keeps the sources, so their ids work after another Init. Volume and pause settings are
 * stored even with no backend open. The state has no lock, so calls must not overlap across
 * threads.
 */
#include "engine/audio/audio_device.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/null_audio_backend.h"
#include "engine/audio/sdl_audio_backend.h"
#include "engine/core/log.h"

namespace qv {
namespace {

// id is kNoVoice when nothing plays. start is the device clock at the start, and scale is the
// one-shot's own factor, kept so that later source volume changes can be combined with it.
struct Voice {
  VoiceId id = kNoVoice;
  std::shared_ptr<AudioClip> clip;  // kept alive while its samples may play
  double start = 0.0;
  float scale = 1.0f;
  bool loop = false;
};

struct Source {
  std::string label;
  float volume = 1.0f;
  bool mute = false;
  Voice main;
  std::vector<Voice> oneShots;
};

// The master volume and pause flag live here rather than in the backend, so they outlast it.
struct State {
  std::unique_ptr<AudioBackend> backend;
  AudioDevice::Backend kind = AudioDevice::Backend::Auto;
  std::unordered_map<uint32_t, Source> sources;
  uint32_t nextSource = 1;
  double clock = 0.0;
  float masterVolume = 1.0f;
  bool paused = false;
};

// Built on first use, so even a call made during static initialisation finds it ready.
State& S() {
  static State state;
  return state;
}

// Sound used before Init still works, silently, rather than being lost or crashing.
AudioBackend& Out() {
  State& s = S();
  if (!s.backend) {
    QV_LOG_WARN("audio: used before AudioDevice::Init; using the null backend");
    AudioDevice::Init(AudioDevice::Backend::Null);
  }
  return *s.backend;
}

// A source at 0.5 with a scale of 1.5 plays at 0.75; with a scale of 3 the product is capped at 1.
// Muting leaves the stored volume untouched.
float VoiceVolume(const Source& src, const Voice& v) {
  return src.mute ? 0.0f : std::clamp(src.volume * v.scale, 0.0f, 1.0f);
}

Source* Find(uint32_t id) {
  auto it = S().sources.find(id);
  if (it == S().sources.end()) {
    QV_LOG_WARN("audio: no source " << id);
    return nullptr;
  }
  return &it->second;
}

void StopVoice(Voice& v) {
  // The backend must let go of the voice before the reset below drops the clip reference.
  if (v.id != kNoVoice && S().backend) S().backend->StopVoice(v.id);
  v = Voice{};
}

// Needs an open backend unless the id is kNoVoice; Shutdown clears the voices before it closes the
// backend, which keeps this true.
bool Sounding(const Voice& v) { return v.id != kNoVoice && S().backend->IsVoiceActive(v.id); }

Voice Start(uint32_t id, const Source& src, const std::shared_ptr<AudioClip>& clip, bool oneShot,
            bool loop, float scale) {
  // Out comes first because it may run Init, which resets the clock read below.
  AudioBackend& out = Out();
  Voice v;
  v.clip = clip;
  v.start = S().clock;
  v.scale = scale;
  v.loop = loop;
  VoiceStart start;
  start.clip = clip.get();
  start.source = id;
  start.sourceLabel = src.label;
  start.oneShot = oneShot;
  start.loop = loop;
  start.volume = VoiceVolume(src, v);
  start.time = S().clock;
  v.id = out.StartVoice(start);
  // A voice that did not start must not hold on to its clip.
  if (v.id == kNoVoice) v.clip.reset();
  return v;
}

}  // namespace

AudioDevice::Backend AudioDevice::Init(Backend backend) {
  State& s = S();
  // Stopping the old voices first means no stored start time refers to the clock that is reset
  // below.
  if (s.backend) Shutdown();
  if (backend != Backend::Null) {
    s.backend = SdlAudioBackend::Open();
    if (s.backend) {
      s.kind = Backend::Sdl;
    } else if (backend == Backend::Sdl) {
      QV_LOG_ERROR("audio: SDL_mixer output requested but no device opened; sound is off");
    } else {
      QV_LOG_INFO("audio: no sound device; sound is off");
    }
  }
  if (!s.backend) {
    s.backend = std::make_unique<NullAudioBackend>();
    s.kind = Backend::Null;
  }
  s.clock = 0.0;
  // Hands the new backend the settings made before it existed.
  s.backend->SetMasterVolume(s.masterVolume);
  s.backend->SetPaused(s.paused);
  return s.kind;
}

void AudioDevice::Shutdown() {
  State& s = S();
  if (!s.backend) return;
  // Voices are stopped while the backend still exists; the source entries stay in the map.
  for (auto& [id, src] : s.sources) {
    StopVoice(src.main);
    for (auto& v : src.oneShots) StopVoice(v);
    src.oneShots.clear();
  }
  s.backend.reset();
  s.kind = Backend::Auto;
}

bool AudioDevice::IsInitialized() { return S().backend != nullptr; }
AudioDevice::Backend AudioDevice::Active() { return S().kind; }
NullAudioBackend* AudioDevice::Recorder() {
  return dynamic_cast<NullAudioBackend*>(S().backend.get());
}
double AudioDevice::Clock() { return S().clock; }

void AudioDevice::Update(double unscaledDeltaTime) {
  State& s = S();
  if (!s.backend) return;
  // Pausing freezes the clock, and a zero or negative step is ignored, so time does not run
  // backwards between Inits.
  if (!s.paused && unscaledDeltaTime > 0.0) s.clock += unscaledDeltaTime;
  s.backend->Update(s.clock);
  for (auto& [id, src] : s.sources) {
    if (src.main.id != kNoVoice && !Sounding(src.main)) src.main = Voice{};
    std::erase_if(src.oneShots, [](const Voice& v) { return !Sounding(v); });
  }
}

uint32_t AudioDevice::CreateSource(std::string label) {
  // Ids count up and a destroyed source's id is not put back into use, so a stale id does not
  // reach a newer source.
  uint32_t id = S().nextSource++;
  S().sources[id].label = std::move(label);
  return id;
}

void AudioDevice::DestroySource(uint32_t source) {
  auto it = S().sources.find(source);
  if (it == S().sources.end()) return;
  StopVoice(it->second.main);
  for (auto& v : it->second.oneShots) StopVoice(v);
  S().sources.erase(it);
}

bool AudioDevice::Play(uint32_t source, const std::shared_ptr<AudioClip>& clip, bool loop) {
  Source* src = Find(source);
  if (!src) return false;
  // Stopping comes before the clip test, so Play with a null clip still silences the main voice.
  // One-shots carry on.
  StopVoice(src->main);
  if (!clip) return false;
  src->main = Start(source, *src, clip, false, loop, 1.0f);
  return src->main.id != kNoVoice;
}

bool AudioDevice::PlayOneShot(uint32_t source, const std::shared_ptr<AudioClip>& clip,
                              float volumeScale) {
  Source* src = Find(source);
  if (!src) return false;
  if (!clip) {
    QV_LOG_WARN("audio: PlayOneShot with no clip on '" << src->label << "'");
    return false;
  }
  // Negative scales become 0; scales above 1 are kept and limited only in the product with the
  // source volume.
  Voice v = Start(source, *src, clip, true, false, std::max(0.0f, volumeScale));
  if (v.id == kNoVoice) return false;
  src->oneShots.push_back(std::move(v));
  return true;
}

void AudioDevice::Stop(uint32_t source) {
  Source* src = Find(source);
  if (!src) return;
  StopVoice(src->main);
  for (auto& v : src->oneShots) StopVoice(v);
  src->oneShots.clear();
}

bool AudioDevice::IsPlaying(uint32_t source) {
  auto it = S().sources.find(source);
  if (it == S().sources.end() || !S().backend) return false;
  const Voice& v = it->second.main;
  if (!Sounding(v)) return false;
  // One-shots do not count here. A clip of 0.5 s started at clock 2.0 stops counting as playing at
  // 2.5, even if the backend still reports the voice active; a loop depends on the backend alone.
  return v.loop || S().clock - v.start < double(v.clip->length());
}

int AudioDevice::VoiceCount(uint32_t source) {
  auto it = S().sources.find(source);
  if (it == S().sources.end() || !S().backend) return 0;
  // Asks the backend directly, so voices that ended since the last Update are already left out.
  int n = Sounding(it->second.main) ? 1 : 0;
  for (const auto& v : it->second.oneShots) n += Sounding(v) ? 1 : 0;
  return n;
}

void AudioDevice::SetSourceVolume(uint32_t source, float volume, bool mute) {
  Source* src = Find(source);
  if (!src) return;
  src->volume = std::clamp(volume, 0.0f, 1.0f);
  src->mute = mute;
  // Without a backend the stored values simply apply to the next voice started.
  if (!S().backend) return;
  if (src->main.id != kNoVoice)
    S().backend->SetVoiceVolume(src->main.id, VoiceVolume(*src, src->main));
  for (const auto& v : src->oneShots) S().backend->SetVoiceVolume(v.id, VoiceVolume(*src, v));
}

// Goes through Out, so calling this before Init installs the null backend.
bool AudioDevice::Prepare(const AudioClip& clip) { return Out().Prepare(clip); }

void AudioDevice::SetMasterVolume(float volume) {
  S().masterVolume = std::clamp(volume, 0.0f, 1.0f);
  if (S().backend) S().backend->SetMasterVolume(S().masterVolume);
}
float AudioDevice::MasterVolume() { return S().masterVolume; }

void AudioDevice::SetPaused(bool paused) {
  S().paused = paused;
  if (S().backend) S().backend->SetPaused(paused);
}
bool AudioDevice::Paused() { return S().paused; }

}  // namespace qv
