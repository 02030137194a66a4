#include "engine/audio/sdl_audio_backend.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_clip.h"
#include "engine/core/log.h"

namespace qv {
namespace {

// SDL_mixer drives a single open device per process.
bool gDeviceOpen = false;
uint32_t gGeneration = 0;

int ToMixVolume(float volume) {
  return int(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

// The chunk converted for the device opened as `generation`. Chunks hold
// samples in the device's format, so a reopened device converts again.
Mix_Chunk* ChunkFor(const AudioClip& clip, uint32_t generation) {
  AudioClip::Native& n = clip.native();
  if (n.generation == generation) return n.failed ? nullptr : static_cast<Mix_Chunk*>(n.data.get());
  n.data.reset();
  n.generation = generation;
  n.failed = false;
  const auto& bytes = clip.bytes();
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
  Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
  if (!chunk) {
    n.failed = true;
    QV_LOG_ERROR("audio clip '" << clip.name()
                                << "': SDL_mixer cannot read it: " << Mix_GetError());
    return nullptr;
  }
  n.data = std::shared_ptr<void>(chunk, [](void* p) { Mix_FreeChunk(static_cast<Mix_Chunk*>(p)); });
  return chunk;
}

}  // namespace

std::unique_ptr<SdlAudioBackend> SdlAudioBackend::Open(int channelCount) {
  if (gDeviceOpen) {
    QV_LOG_ERROR("audio: the sound device is already open");
    return nullptr;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    QV_LOG_WARN("audio: no sound system: " << SDL_GetError());
    return nullptr;
  }
  // Without the Ogg plug-in, OGG clips fail to convert (and say so); WAV still plays.
  if ((Mix_Init(MIX_INIT_OGG | MIX_INIT_OPUS) & MIX_INIT_OGG) == 0)
    QV_LOG_WARN("audio: SDL_mixer has no Ogg Vorbis support: " << Mix_GetError());
  // 1024 frames at 44.1 kHz is about 23 ms: short enough for hits to feel
  // immediate, long enough not to underrun on slow phones.
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    QV_LOG_WARN("audio: cannot open a sound device: " << Mix_GetError());
    Mix_Quit();
    // The audio subsystem stays up: quitting it waits out SDL's device-watch thread,
    // about 100 ms of the start on a machine without sound. It ends with the process.
    return nullptr;
  }
  int count = Mix_AllocateChannels(std::max(1, channelCount));
  gDeviceOpen = true;
  int rate = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&rate, &format, &channels);
  QV_LOG_INFO("audio: " << SDL_GetCurrentAudioDriver() << " device, " << rate << " Hz, " << channels
                        << " channels, " << count << " voices");
  return std::unique_ptr<SdlAudioBackend>(new SdlAudioBackend(count, ++gGeneration));
}

SdlAudioBackend::SdlAudioBackend(int channelCount, uint32_t generation)
    : channels_(size_t(channelCount)), generation_(generation) {}

SdlAudioBackend::~SdlAudioBackend() {
  Mix_HaltChannel(-1);
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  gDeviceOpen = false;
}

bool SdlAudioBackend::Prepare(const AudioClip& clip) {
  return ChunkFor(clip, generation_) != nullptr;
}

int SdlAudioBackend::ChannelOf(VoiceId voice) const {
  auto it = voiceChannel_.find(voice);
  if (it == voiceChannel_.end()) return -1;
  return channels_[size_t(it->second)].voice == voice ? it->second : -1;
}

// With every channel busy a new sound replaces the oldest one-shot: a fresh
// hit matters more than the tail of an old one, and loops (music) are kept.
int SdlAudioBackend::StealChannel() {
  int best = -1;
  for (size_t c = 0; c < channels_.size(); ++c) {
    if (channels_[c].oneShot && (best < 0 || channels_[c].voice < channels_[size_t(best)].voice))
      best = int(c);
  }
  if (best >= 0) {
    Mix_HaltChannel(best);
    voiceChannel_.erase(channels_[size_t(best)].voice);
  }
  return best;
}

VoiceId SdlAudioBackend::StartVoice(const VoiceStart& start) {
  if (!start.clip) return kNoVoice;
  Mix_Chunk* chunk = ChunkFor(*start.clip, generation_);
  if (!chunk) return kNoVoice;
  int channel = -1;
  for (size_t c = 0; c < channels_.size(); ++c) {
    if (!Mix_Playing(int(c))) {
      channel = int(c);
      break;
    }
  }
  if (channel < 0) channel = StealChannel();
  if (channel < 0) {
    QV_LOG_DEBUG("audio: no free voice for '" << start.clip->name() << "'");
    return kNoVoice;
  }
  // Volume before play, so the first mixed buffer is already at the right
  // level; while paused, start silent and pause at once.
  Mix_Volume(channel, paused_ ? 0 : ToMixVolume(start.volume));
  if (Mix_PlayChannel(channel, chunk, start.loop ? -1 : 0) < 0) {
    QV_LOG_WARN("audio: cannot play '" << start.clip->name() << "': " << Mix_GetError());
    return kNoVoice;
  }
  if (paused_) {
    Mix_Pause(channel);
    Mix_Volume(channel, ToMixVolume(start.volume));
  }
  VoiceId id = next_++;
  Channel& ch = channels_[size_t(channel)];
  if (ch.voice != kNoVoice) voiceChannel_.erase(ch.voice);
  ch.voice = id;
  ch.oneShot = start.oneShot;
  voiceChannel_[id] = channel;
  return id;
}

void SdlAudioBackend::StopVoice(VoiceId voice) {
  int channel = ChannelOf(voice);
  if (channel < 0) return;
  Mix_HaltChannel(channel);
  channels_[size_t(channel)].voice = kNoVoice;
  voiceChannel_.erase(voice);
}

bool SdlAudioBackend::IsVoiceActive(VoiceId voice) const {
  int channel = ChannelOf(voice);
  return channel >= 0 && Mix_Playing(channel) != 0;
}

void SdlAudioBackend::SetVoiceVolume(VoiceId voice, float volume) {
  int channel = ChannelOf(voice);
  if (channel >= 0) Mix_Volume(channel, ToMixVolume(volume));
}

void SdlAudioBackend::SetMasterVolume(float volume) { Mix_MasterVolume(ToMixVolume(volume)); }

void SdlAudioBackend::SetPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  if (paused) {
    Mix_Pause(-1);
  } else {
    Mix_Resume(-1);
  }
}

void SdlAudioBackend::Update(double) {
  // Forget voices whose channel ran out, so the map stays as small as the pool.
  for (size_t c = 0; c < channels_.size(); ++c) {
    Channel& ch = channels_[c];
    if (ch.voice != kNoVoice && !Mix_Playing(int(c))) {
      voiceChannel_.erase(ch.voice);
      ch.voice = kNoVoice;
      ch.oneShot = false;
    }
  }
}

}  // namespace qv
