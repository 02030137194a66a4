#pragma once
// UILogin: the "Login" scene's controller; it runs the login step when the scene starts.

#include "engine/core/component.h"

namespace qv {
template <class T>
class MessageTable;
}

namespace qv::game {

class UILogin : public Component {
  QV_COMPONENT(UILogin)

 public:
  /// Starts the login step on this component and plays the click sound.
  void Ahthorizing();

  void Start() override;
  static void RegisterMessages(MessageTable<UILogin>& m);
};

}  // namespace qv::game
