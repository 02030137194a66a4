#pragma once
// SDK: the game's one door to the host application for advertisements, purchases, the
// quit dialog, the host's more-games page and the share-revive notice.
//
// The bridge lives on the scene object named "SDK", made in the splash scene and kept
// across scene loads: the host addresses its answer, the message "BuySuccess" with the
// reward id or product id in decimal, to that object by name.
//
// Requests go to the PlatformHost. On Android they are made only as the rules below say
// (advertisements not while the profile's adtf is set); elsewhere there is no host
// application, so rewarded advertisements and purchases are granted at once through the
// same reward routing the host's answer takes.
//
// Rewards reach their screens by component type name and registered message name
// (LevelEndPanel's "SDKchangeShowAddcoins" and so on): the first live instance of that
// type in the current world gets the call, and a reward whose screen is not open is
// skipped with a debug line. The bridge needs none of the screens' headers.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "game/data/battle_mode.h"
#include "game/platform/host.h"

namespace qv {
template <class T>
class MessageTable;
}

namespace qv::game {

class SDK : public Component {
  QV_COMPONENT(SDK)

 public:
  /// The live bridge component (empty before the splash scene made it).
  static inline Handle<SDK> sdk;
  /// The object told "BuySuccess" after the last completed purchase; set by every Pay.
  static inline Handle<GameObject> messageObj;
  /// Selects the promotion pop-up; it shows only while this is 2.
  static inline int tuisong = 2;
  /// On/off per offer number of the promotion pop-up.
  static inline std::array<int, 5> tuisongkaiguan{0, 1, 1, 1, 1};
  /// Store switch read by the store screen.
  static inline bool yifenqian = false;

  // Requests. Ad indices name advertisement placements; a rewarded placement's index,
  // in decimal, is also the reward id that comes back.

  /// Shows advertisement `ADindex` (Android, ads on).
  static void GameADshow(int ADindex);
  /// The pause advertisement, index 4 (Android, ads on).
  static void PauseGame();
  /// A rewarded advertisement (Android, ads on); elsewhere its reward at once.
  static void GameADshowAddGold(int ADindex);
  /// Preloads advertisement `ADindex` (Android, ads on).
  static void GameADprestrain(int ADindex);
  static void GameBannerADprestrain();
  static void GameBannerADshow();
  static void CloseBannerAD();
  /// Buys product `index` (Android); elsewhere the purchase completes at once. `obj` is
  /// told "BuySuccess" when it completes, if it still exists.
  static void Pay(int index, GameObject* obj);
  static void QuiteGame();
  static void MoreGame();
  /// Tells the host about a relive paid for by sharing.
  static void FuHuo();

  /// The host's answer: grants reward or product `id` (see the .cpp for the table).
  void BuySuccess(const std::string& id);

  /// Where a reward id is delivered in `mode`: the screen's component type and its
  /// registered method; none for ids granted to the profile directly or unknown.
  struct Target {
    std::string_view type;
    std::string_view method;
    bool operator==(const Target&) const = default;
  };
  static std::optional<Target> RewardTarget(std::string_view id, BattleMode mode);

  /// The host in use, made by CreateDefaultHost on first use.
  static PlatformHost& Host();
  /// Replaces the host (tests; null goes back to the default on next use).
  static void SetHost(std::unique_ptr<PlatformHost> host);
  /// Back to the process start: no bridge, no message object, default fields and host.
  static void ResetState();

  static void RegisterMessages(MessageTable<SDK>& m);
  void Awake() override;
  /// Hands the host's queued answers to their scene objects (HostInbox).
  void Update() override;
  void OnDestroy() override;

 private:
  static void Complete(const std::string& id);
};

}  // namespace qv::game
