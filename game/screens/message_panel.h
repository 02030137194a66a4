#pragma once
// MessagePanel: the battle's notice dialog. A plain notice has a close button; the
// continue-game look (isShare) has its own backdrop and a "continue" button. Closing
// it by either runs the callback given with the notice.

#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace qv {
template <class T>
class MessageTable;
namespace ui {
class Text;
class Button;
}  // namespace ui
}  // namespace qv

namespace qv::game {

class MessagePanel : public Component {
  QV_COMPONENT(MessagePanel)

 public:
  Handle<ui::Text> title;
  /// The plain look.
  Handle<GameObject> bg;
  Handle<ui::Button> closeBtn;
  /// The continue-game look.
  Handle<GameObject> continueGamebg;
  Handle<ui::Button> ContinueGameBtn;
  /// Runs when the dialog is closed; may be empty.
  std::function<void()> callback;

  /// Shows `msg` in the plain look, or the continue-game look with `isShare`, and
  /// keeps `callBack` (an empty one replaces any earlier).
  void ShowMessage(const std::string& msg, bool isShare, std::function<void()> callBack);
  /// Hides the dialog, clicks, then runs the callback.
  void ButtonMsgOK_Click();

  void Reflect(Reflector& r) override;
  static void RegisterMessages(MessageTable<MessagePanel>& m);

 private:
  // Each button gets the close action once, however often the dialog is shown.
  bool closeBtnBound_ = false;
  bool continueBtnBound_ = false;
};

}  // namespace qv::game
