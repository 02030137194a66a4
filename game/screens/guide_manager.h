#pragma once
// GuideManager: the first-run tutorial and the player's server identity.
//
// Five panels on the guide's own canvas, above the menu, point in turn at the
// menu's mode, level, hero, arrow and start steps. A panel's "QueDingButton"
// sends that step to the menu root "UIStartAdded" by method name and shows the
// next panel; "guide" is stored as 1 once the fifth is shown, so the tutorial
// runs once (a player who leaves earlier sees it again from the start).
//
// At every start it also logs in to the game server over its own message
// channel — asking for an id first when none is stored — stores the "UID" and
// "NICKNAME" the server returns and closes the channel.
//
// It is a persistent singleton placed in the menu scene: the first copy lives
// for the whole run, a later one (the menu loaded again) destroys itself, so
// there is never a second tutorial or a second login.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "game/net/channel_owner.h"
#include "game/net/tcp_socket.h"

namespace qv {
template <class T>
class MessageTable;
}

namespace qv::game {

class GuideManager : public Component {
  QV_COMPONENT(GuideManager)

 public:
  static constexpr int kHandlerSlots = 3;
  static constexpr const char* kLossMessage = "GuideManager-Client -> socket disconnect!!!";
  /// The menu step each confirm sends, by guideId after the press (1 to 5).
  static constexpr const char* kSteps[] = {"",
                                           "ButtonMode_Click",
                                           "ButtonLevel_Click",
                                           "ButtonHero_Click",
                                           "ButtonArrow_Click",
                                           "ButtonStart_Click"};

  /// Closes the channel before the fields its completions use go.
  ~GuideManager() override;

  /// The live guide, or null before the menu first opened.
  static GuideManager* Instance();

  // Layout.
  std::vector<Handle<GameObject>> guidePanels;
  /// Deletes every stored setting when the guide starts (a testing switch; off
  /// in the shipped layout).
  bool deleteData = false;
  /// Empty: the configured game server.
  std::string hostLogin;
  int portLogin = 0;

  /// The next panel to show.
  int guideId = 0;
  std::string UIDLogin;
  std::string nickname;
  std::unique_ptr<Net::TCPSocket> socket;
  /// Set by the connect completion on the network thread, read by the poll.
  std::atomic<bool> IsConnected{false};
  std::vector<Net::MessageHandler> handlers;

  /// Shows the panel of guideId alone, and advances.
  void NextGuide();
  /// The visible panel's confirm.
  void Click();
  /// A tutorial panel is on screen (it covers everything the back key could open).
  bool StepShown() const;

  void Connect();
  void OnRecv(const std::string& line);
  void OnRequestID(const nlohmann::json& jd);
  void OnLogin(const nlohmann::json& jd);

  void Reflect(Reflector& r) override;
  static void RegisterMessages(MessageTable<GuideManager>& m);
  /// The first copy stays for the run; another destroys itself.
  void Awake() override;
  void Start() override;
  /// The channel's pump.
  void FixedUpdate() override;
  void OnDestroy() override;

 private:
  bool lossLogged_ = false;
};

}  // namespace qv::game
