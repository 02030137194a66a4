#pragma once
// TuiSongManager: the promotion pop-up that offers the one-time purchase (product 5:
// 100 coins and item 2). It sits on the menu's object tagged "TuiSongManager", whose
// child "tuisong02" is the pop-up with the offer pictures "Image01" to "Image04" and the
// buttons "closeButton" and "buyButton". The menu's panel trigger asks for it by sending
// "ShowYHPanle" with the offer number to the tagged object.
//
// The bridge's switches decide whether it shows: SDK::tuisong must be 2 and the offer's
// entry of SDK::tuisongkaiguan non-zero.

#include <string>

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace qv {
template <class T>
class MessageTable;
}

namespace qv::game {

class TuiSongManager : public Component {
  QV_COMPONENT(TuiSongManager)

 public:
  /// The component on the tagged object, found on first use and kept while it lives.
  static TuiSongManager* ins();

  Handle<GameObject> curPanel;
  int curIndex = 0;

  /// Shows the pop-up with offer picture `index` (1 to 4), when the switches allow it.
  void ShowYHPanle(int index);
  void Close();
  /// Closes the pop-up and buys product 5; the reward comes through the bridge.
  void Buy();

  static void RegisterMessages(MessageTable<TuiSongManager>& m);
  void OnDestroy() override;

 private:
  void ShowYHPanleText(const std::string& index);
};

}  // namespace qv::game
