#pragma once
// SettingsPanel: the menu's settings — the language, large text, the colour-blind-safe
// palette, less flashing and shaking, music and sound volumes. It sits on an object
// that stays active ("UIStartAdded/SettingsPanel"); its "Dialog" child is the panel.
// Each switch shows 开 or 关, the language switch the language in use (in that
// language), each volume its percentage; every change is stored and applied at once.

#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/registry.h"

namespace qv::ui {
class Button;
class Image;
class Text;
}  // namespace qv::ui

namespace qv::game {

class SettingsPanel : public Component {
  QV_COMPONENT(SettingsPanel)

 public:
  static constexpr const char* kOn = "开";
  static constexpr const char* kOff = "关";
  static constexpr const char* kChineseName = "中文";
  static constexpr const char* kEnglishName = "English";

  static void RegisterMessages(MessageTable<SettingsPanel>& m);
  /// The panel is showing (the back key closes it rather than asking to quit).
  static bool IsOpen();
  /// The panel last opened, if it still exists.
  static SettingsPanel* Current();

  void Open();
  void Close();

  void Awake() override;
  void OnDestroy() override;

 private:
  /// A button that makes a change and then shows the panel's new state.
  void Bind(const std::string& path, std::function<void()> change);
  void Refresh();

  Handle<GameObject> dialog_;
};

}  // namespace qv::game
