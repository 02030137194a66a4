/*
 * Shows one notice at a time in one of two looks and runs a stored callback once the player closes
 * it. ShowMessage sets up the look, text and callback, activates the dialog and then wires the
 * visible close button to ButtonMsgOK_Click, which ends the notice.
 */
#include "game/screens/message_panel.h"

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "game/screens/screen_util.h"

namespace qv::game {

QV_REGISTER_COMPONENT(MessagePanel)

void MessagePanel::Reflect(Reflector& r) {
  r.Field("title", title);
  r.Field("bg", bg);
  r.Field("closeBtn", closeBtn);
  r.Field("continueGamebg", continueGamebg);
  r.Field("ContinueGameBtn", ContinueGameBtn);
}

void MessagePanel::RegisterMessages(MessageTable<MessagePanel>& m) {
  m.Add("ButtonMsgOK_Click", &MessagePanel::ButtonMsgOK_Click);
}

void MessagePanel::ShowMessage(const std::string& msg, bool isShare,
                               std::function<void()> callBack) {
  ShowObject(bg, !isShare);
  ShowObject(closeBtn, !isShare);
  ShowObject(continueGamebg, isShare);
  ShowObject(ContinueGameBtn, isShare);
  if (ui::Text* t = title.Get()) t->text = msg;
  callback = std::move(callBack);
  gameObject()->SetActive(true);

  Handle<MessagePanel> me = this;
  // Only a button that is active in the hierarchy is wired, so this must run after the SetActive
  // calls above. The other look's button stays unwired until a notice first uses it.
  auto bind = [&me](const Handle<ui::Button>& button, bool& bound) {
    ui::Button* b = button.Get();
    if (!b || bound || !b->gameObject()->activeInHierarchy()) return;
    b->onClick.AddListener([me] {
      if (me) me->ButtonMsgOK_Click();
    });
    bound = true;
  };
  bind(closeBtn, closeBtnBound_);
  bind(ContinueGameBtn, continueBtnBound_);
}

void MessagePanel::ButtonMsgOK_Click() {
  // Hidden before the callback runs, so a notice shown by that callback stays up.
  gameObject()->SetActive(false);
  PlayClickSound();
  // A copy: the callback may show the next notice, which replaces it.
  if (std::function<void()> fn = callback) fn();
}

}  // namespace qv::game
