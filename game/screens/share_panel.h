#pragma once
// SharePanel: share the battle to WeChat Moments to revive, once per battle.
//
// The share itself goes to the channel plugin through the ShareChannel set here; the
// plugin layer installs its own at start. Until one is installed every share answers
// at once with a failure, through the same completion a real channel uses.
//
// No battle code opens the dialog: the level result screen offers it on the face of
// a dead hero while a channel is installed and the battle has not been revived by
// sharing yet (LevelEndPanel's btnShare, which calls UIBattle.ShowSharePanel).

#include <functional>
#include <string>

#include "engine/core/component.h"

namespace qv {
template <class T>
class MessageTable;
}

namespace qv::game {

class SharePanel : public Component {
  QV_COMPONENT(SharePanel)

 public:
  /// What the dialog asks the channel to share.
  struct ShareRequest {
    std::string title;
    std::string text;
    int userID = 0;
    /// The share target's platform number (WeChat Moments).
    int platformType = 0;
    /// The content type (an image).
    int contentType = 0;
  };
  /// The channel's outcome codes (the plugin's PayResult).
  static constexpr int kShareSuccess = 0;
  static constexpr int kShareFailed = -1;
  static constexpr int kWeChatMoments = 23;
  static constexpr int kContentImage = 2;

  /// Starts a share; `done` gets the outcome later (or never, when the capture fails).
  using ShareChannel =
      std::function<void(const ShareRequest& request, std::function<void(int result)> done)>;
  /// Installs the channel; empty goes back to none.
  static void SetShareChannel(ShareChannel channel);
  static bool HasShareChannel();

  /// Shares to revive, or refuses a second share-revive in this battle.
  void ButtonShare_Click();
  /// Revives the hero after a successful share (the close callback of its notice).
  void ButtonRelive_Click();
  /// The dialog's own close button.
  void ButtonClose_Click();

  static void RegisterMessages(MessageTable<SharePanel>& m);
};

}  // namespace qv::game
