/*
 * Keeps a table of running voices and a separate log of their starts and stops, driven by the
 * times passed to StartVoice and Update. Log entries are copies, so a later volume change reaches
 * the table but not the logged start.
 */
#include "engine/audio/null_audio_backend.h"

#include <algorithm>

#include "engine/audio/audio_clip.h"

namespace qv {

VoiceId NullAudioBackend::StartVoice(const VoiceStart& start) {
  if (!start.clip) return kNoVoice;
  now_ = start.time;
  Voice v;
  v.start.kind = AudioEvent::Kind::Start;
  v.start.clip = start.clip->name();
  v.start.source = start.source;
  v.start.sourceLabel = start.sourceLabel;
  v.start.oneShot = start.oneShot;
  v.start.loop = start.loop;
  v.start.volume = start.volume;
  v.start.time = start.time;
  // A half-second clip started at 2.0 runs out at 2.5.
  v.end = start.time + start.clip->length();
  events_.push_back(v.start);
  VoiceId id = next_++;
  voices_.emplace(id, std::move(v));
  return id;
}

void NullAudioBackend::StopVoice(VoiceId voice) {
  auto it = voices_.find(voice);
  if (it == voices_.end()) return;
  AudioEvent stop = it->second.start;
  stop.kind = AudioEvent::Kind::Stop;
  // No time is passed in, so the stop is stamped with that of the latest start or update.
  stop.time = now_;
  events_.push_back(std::move(stop));
  voices_.erase(it);
}

bool NullAudioBackend::IsVoiceActive(VoiceId voice) const { return voices_.count(voice) != 0; }

void NullAudioBackend::SetVoiceVolume(VoiceId voice, float volume) {
  auto it = voices_.find(voice);
  if (it != voices_.end()) it->second.start.volume = volume;
}

std::vector<AudioEvent> NullAudioBackend::ActiveVoices() const {
  std::vector<std::pair<VoiceId, const AudioEvent*>> sorted;
  for (const auto& [id, v] : voices_) sorted.emplace_back(id, &v.start);
  // Ids grow with each start, so id order is oldest first; the map itself has no order.
  std::sort(sorted.begin(), sorted.end());
  std::vector<AudioEvent> out;
  out.reserve(sorted.size());
  for (const auto& [id, e] : sorted) out.push_back(*e);
  return out;
}

void NullAudioBackend::Update(double now) {
  now_ = now;
  for (auto it = voices_.begin(); it != voices_.end();) {
    if (!it->second.start.loop && now >= it->second.end) {
      it = voices_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace qv
