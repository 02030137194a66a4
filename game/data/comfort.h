#pragma once
// Comfort: the player's own settings for how the game looks and sounds — text size,
// a colour-blind-safe palette, less motion, music and sound volumes. Kept in the
// settings store under their own keys, shared by every player of the device, and
// applied where they act: the UI's text scale, the audio manager's volumes, the
// fighters' health bars and effect badges, the camera's knock on a kill.

namespace qv::game {

class Comfort {
 public:
  // Settings keys (1 = on; volumes 0…100).
  static constexpr const char* kLargeText = "largeText";
  static constexpr const char* kSafePalette = "colourBlindPalette";
  static constexpr const char* kReduceMotion = "reduceMotion";
  static constexpr const char* kMusicVolume = "musicVolume";
  static constexpr const char* kSoundVolume = "soundVolume";

  /// How much larger large text is, where its box has room.
  static constexpr float kLargeTextScale = 1.25f;
  static constexpr int kVolumeStep = 10;

  static bool LargeText();
  static bool SafePalette();
  static bool ReducedMotion();
  static int MusicVolume();
  static int SoundVolume();

  static void SetLargeText(bool on);
  static void SetSafePalette(bool on);
  static void SetReducedMotion(bool on);
  static void SetMusicVolume(int percent);
  static void SetSoundVolume(int percent);

  /// Puts the stored settings into effect (at start, and after each change).
  static void Apply();
};

}  // namespace qv::game
