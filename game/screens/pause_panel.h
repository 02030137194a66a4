#pragma once
// PausePanel: the pause dialog the HUD's pause button opens (the game's time scale is
// 0 while it is up). Every way out sets the time scale back to 1.

#include "engine/core/component.h"

namespace qv {
template <class T>
class MessageTable;
}

namespace qv::game {

class PausePanel : public Component {
  QV_COMPONENT(PausePanel)

 public:
  /// Back to the battle.
  void ButtonContinue_Click();
  /// The same battle afresh: same mode, level, hero and arrow.
  void ButtonResume_Click();
  /// Leaves to the menu.
  void ButtonMenu_Click();

  static void RegisterMessages(MessageTable<PausePanel>& m);
};

}  // namespace qv::game
