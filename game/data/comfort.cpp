/*
 * Reads and writes the player's comfort settings straight from the preference store, with no
 * cached copy. Each setter goes through Store, which saves and then reapplies everything, so the
 * text scale and audio volumes follow at once. The palette and motion switches are not pushed
 * anywhere by Apply.
 */
#include "game/data/comfort.h"

#include <algorithm>

#include "engine/core/prefs.h"
#include "engine/ui/text.h"
#include "game/data/audio_manager.h"

namespace qv::game {
namespace {

// A key never stored reads as full volume, and a stored value outside 0 to 100 is clamped.
int Percent(const char* key) { return std::clamp(Prefs::GetInt(key, 100), 0, 100); }

void Store(const char* key, int value) {
  Prefs::SetInt(key, value);
  Prefs::Save();
  Comfort::Apply();
}

}  // namespace

bool Comfort::LargeText() { return Prefs::GetInt(kLargeText, 0) == 1; }
bool Comfort::SafePalette() { return Prefs::GetInt(kSafePalette, 0) == 1; }
bool Comfort::ReducedMotion() { return Prefs::GetInt(kReduceMotion, 0) == 1; }
int Comfort::MusicVolume() { return Percent(kMusicVolume); }
int Comfort::SoundVolume() { return Percent(kSoundVolume); }

void Comfort::SetLargeText(bool on) { Store(kLargeText, on ? 1 : 0); }
void Comfort::SetSafePalette(bool on) { Store(kSafePalette, on ? 1 : 0); }
void Comfort::SetReducedMotion(bool on) { Store(kReduceMotion, on ? 1 : 0); }
void Comfort::SetMusicVolume(int percent) { Store(kMusicVolume, std::clamp(percent, 0, 100)); }
void Comfort::SetSoundVolume(int percent) { Store(kSoundVolume, std::clamp(percent, 0, 100)); }

void Comfort::Apply() {
  ui::Text::SetTextScale(LargeText() ? kLargeTextScale : 1.0f);
  // Without a live audio manager the volumes are skipped; its Awake calls Apply again once it
  // exists.
  if (AudioManager* audio = AudioManager::Instance()) {
    audio->SetMusicVolume(float(MusicVolume()) / 100.0f);
    audio->SetSoundVolume(float(SoundVolume()) / 100.0f);
  }
}

}  // namespace qv::game
