/*
 * Connects the rows of the settings dialog to the stored language and comfort settings. A click
 * goes through the listener made by Bind, which changes the setting and then calls Refresh to
 * write the labels and sprites again from the stored values. The panel keeps no copy of a setting,
 * so the display cannot drift from what is stored.
 */
#include "game/menu/settings_panel.h"

#include <functional>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/registry.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/data/comfort.h"
#include "game/data/language.h"
#include "game/widgets/widget_util.h"

namespace qv::game {

QV_REGISTER_COMPONENT(SettingsPanel)

namespace {

// Set by Open and kept after Close, so a non-empty handle does not mean that the dialog is
// showing; IsOpen also asks the dialog itself.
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
  Bind("Dialog/Close", [this] { Close(); });
  const std::string rows = kRows;
  Bind(rows + "Language/Switch", [] {
    Language::Set(Language::IsEnglish() ? Language::kChinese : Language::kEnglish);
  });
  Bind(rows + "LargeText/Switch", [] { Comfort::SetLargeText(!Comfort::LargeText()); });
  Bind(rows + "Palette/Switch", [] { Comfort::SetSafePalette(!Comfort::SafePalette()); });
  Bind(rows + "Motion/Switch", [] { Comfort::SetReducedMotion(!Comfort::ReducedMotion()); });
  constexpr int step = Comfort::kVolumeStep;
  Bind(rows + "Music/Down", [] { Comfort::SetMusicVolume(Comfort::MusicVolume() - step); });
  Bind(rows + "Music/Up", [] { Comfort::SetMusicVolume(Comfort::MusicVolume() + step); });
  Bind(rows + "Sound/Down", [] { Comfort::SetSoundVolume(Comfort::SoundVolume() - step); });
  Bind(rows + "Sound/Up", [] { Comfort::SetSoundVolume(Comfort::SoundVolume() + step); });
  Refresh();
}

void SettingsPanel::OnDestroy() {
  // Another panel may have been opened since, and its entry must survive this one's destruction.
  if (gOpen.Get() == this) gOpen.Reset();
}

// Does nothing when no button is found at path. The listener holds a handle rather than this, so a
// click that comes after the panel is gone changes nothing. The change runs before Refresh, which
// would otherwise show the old value.
void SettingsPanel::Bind(const std::string& path, std::function<void()> change) {
  if (auto* b = widget::FindChild<ui::Button>(this, path))
    b->onClick.AddListener([self = Handle<SettingsPanel>(this), change = std::move(change)] {
      if (SettingsPanel* p = self.Get()) {
        widget::PlayClick();
        change();
        p->Refresh();
      }
    });
}

void SettingsPanel::Open() {
  gOpen = this;
  // The settings are shared and can change while the dialog is hidden, so the labels are rebuilt
  // before it is shown.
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
  // This switch names the language in use instead of showing on or off, so showSwitch does not
  // serve it.
  if (auto* t = widget::FindChild<ui::Text>(this, std::string(kRows) + "Language/Switch/Text"))
    t->text = Language::IsEnglish() ? kEnglishName : kChineseName;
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

}  // namespace qv::game
