#pragma once
// UIBattle: the battle scene's UI root. It knows every battle panel — the HUD,
// the pause, message and aiming-hint dialogs, the five result screens and the duel's
// matching screen — opens the scene with the HUD up and the rest hidden, and closes
// them all at once for the screens that hand the player back to the battle.
//
// The mode result screens and the duel's screens are held as objects: the root only
// shows and hides them, and their own components come with their modes.

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace qv {
template <class T>
class MessageTable;
namespace ui {
class Text;
}
}  // namespace qv

namespace qv::game {

class GamePanel;
class PausePanel;
class MessagePanel;
class TeachPanel;
class LevelEndPanel;
class SharePanel;

class UIBattle : public Component {
  QV_COMPONENT(UIBattle)

 public:
  /// The live root, or null outside a battle scene.
  static UIBattle* Instance();

  /// The last raw message of the online duel; shown only with the debug setting.
  Handle<ui::Text> logText;
  /// The configuration's debug.showNetMessages is on.
  static bool ShowNetMessages();
  Handle<GamePanel> gamePanel;
  Handle<PausePanel> pausePanel;
  Handle<MessagePanel> messagePanel;
  Handle<TeachPanel> teachPanel;
  Handle<GameObject> endlessEndPanel;
  Handle<LevelEndPanel> levelEndPanel;
  Handle<GameObject> appleEndPanel;
  Handle<GameObject> hunterEndPanel;
  Handle<GameObject> pvpendPanel;
  Handle<GameObject> pvpMatchPanel;
  /// The share-to-revive dialog; no code of the battles opens it (see LevelEndPanel).
  Handle<SharePanel> sharePanel;

  /// Hand-over from the duel: the player's own fighter, and "just placed".
  Handle<GameObject> hero;
  bool ok = false;

  /// Hides the HUD, the pause, message and hint dialogs, the five result screens, the
  /// matching screen and the share dialog.
  void CloseAllPanel();
  /// What the pause dialog hides on its way in and out: CloseAllPanel, except that a
  /// result screen that is open (with the share dialog over it) stays. The battle is
  /// over behind it, so hiding it would leave the player nowhere to go.
  void CloseDialogsKeepingResult();
  /// Shows the HUD again after CloseAllPanel.
  void ShowGamePanel();
  /// The hero's first aim dismisses the aiming hint for good.
  void HideTeachPanel();
  /// Opens the share-to-revive dialog over the result screen.
  void ShowSharePanel();

  void Reflect(Reflector& r) override;
  static void RegisterMessages(MessageTable<UIBattle>& m);
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
};

}  // namespace qv::game
