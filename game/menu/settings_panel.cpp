#include "game/menu/settings_panel.h"

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/registry.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/data/comfort.h"
#include "game/widgets/widget_util.h"

namespace qv::game {

QV_REGISTER_COMPONENT(SettingsPanel)

namespace {

Handle<SettingsPanel> gOpen;

constexpr const char* kRows = "Dialog/Rows/";

}  // namespace

void SettingsPanel::RegisterMessages(MessageTable<SettingsPanel>& m) {
  m.Add("Open", &SettingsPanel::Open);
  m.Add("Close", &SettingsPanel::Close);
}

bool SettingsPanel::IsOpen() {
  SettingsPanel* p = gOpen.Get();
  return p && widget::IsShown(p->dialog_);
}

SettingsPanel* SettingsPanel::Current() { return gOpen.Get(); }

void SettingsPanel::Awake() {
  dialog_ = widget::FindChild(this, "Dialog");
  Bind("Dialog/Close", &SettingsPanel::Close);
  Bind(std::string(kRows) + "LargeText/Switch", &SettingsPanel::ToggleLargeText);
  Bind(std::string(kRows) + "Palette/Switch", &SettingsPanel::TogglePalette);
  Bind(std::string(kRows) + "Motion/Switch", &SettingsPanel::ToggleMotion);
  Bind(std::string(kRows) + "Music/Down", &SettingsPanel::MusicDown);
  Bind(std::string(kRows) + "Music/Up", &SettingsPanel::MusicUp);
  Bind(std::string(kRows) + "Sound/Down", &SettingsPanel::SoundDown);
  Bind(std::string(kRows) + "Sound/Up", &SettingsPanel::SoundUp);
  Refresh();
}

void SettingsPanel::OnDestroy() {
  if (gOpen.Get() == this) gOpen.Reset();
}

void SettingsPanel::Bind(const std::string& path, void (SettingsPanel::*fn)()) {
  if (auto* b = widget::FindChild<ui::Button>(this, path))
    b->onClick.AddListener([self = Handle<SettingsPanel>(this), fn] {
      if (SettingsPanel* p = self.Get()) {
        widget::PlayClick();
        (p->*fn)();
      }
    });
}

void SettingsPanel::Open() {
  gOpen = this;
  Refresh();
  widget::SetShown(dialog_, true);
}

void SettingsPanel::Close() { widget::SetShown(dialog_, false); }

void SettingsPanel::Refresh() {
  auto showSwitch = [this](const char* row, bool on) {
    std::string base = std::string(kRows) + row + "/Switch";
    if (auto* t = widget::FindChild<ui::Text>(this, base + "/Text")) t->text = on ? kOn : kOff;
    if (auto* img = widget::FindChild<ui::Image>(this, base))
      img->sprite =
          widget::LoadSprite(on ? "Texture2D/Menu/ButtonGreen" : "Texture2D/Menu/ButtonGrey");
  };
  showSwitch("LargeText", Comfort::LargeText());
  showSwitch("Palette", Comfort::SafePalette());
  showSwitch("Motion", Comfort::ReducedMotion());
  auto showVolume = [this](const char* row, int percent) {
    if (auto* t = widget::FindChild<ui::Text>(this, std::string(kRows) + row + "/Value"))
      t->text = std::to_string(percent) + "%";
  };
  showVolume("Music", Comfort::MusicVolume());
  showVolume("Sound", Comfort::SoundVolume());
}

void SettingsPanel::ToggleLargeText() {
  Comfort::SetLargeText(!Comfort::LargeText());
  Refresh();
}
void SettingsPanel::TogglePalette() {
  Comfort::SetSafePalette(!Comfort::SafePalette());
  Refresh();
}
void SettingsPanel::ToggleMotion() {
  Comfort::SetReducedMotion(!Comfort::ReducedMotion());
  Refresh();
}
void SettingsPanel::MusicDown() {
  Comfort::SetMusicVolume(Comfort::MusicVolume() - Comfort::kVolumeStep);
  Refresh();
}
void SettingsPanel::MusicUp() {
  Comfort::SetMusicVolume(Comfort::MusicVolume() + Comfort::kVolumeStep);
  Refresh();
}
void SettingsPanel::SoundDown() {
  Comfort::SetSoundVolume(Comfort::SoundVolume() - Comfort::kVolumeStep);
  Refresh();
}
void SettingsPanel::SoundUp() {
  Comfort::SetSoundVolume(Comfort::SoundVolume() + Comfort::kVolumeStep);
  Refresh();
}

}  // namespace qv::game
