#pragma once
// UIStart: the menu scene's controller, on the object "UIStartAdded" under which every
// menu panel lives. It opens the panels, keeps the four coin displays, walks the player
// through mode, level, hero and arrow, sells heroes and arrows for coins, runs the store
// and starts the battle.
//
// Other parts reach the menu through Instance (the bridge's rewards, the lock marks) or
// by sending a handler's name to "UIStartAdded" (the tutorial).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/routine.h"
#include "engine/ui/button.h"
#include "engine/ui/input_field.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "game/data/battle_mode.h"

namespace qv {
template <class T>
class MessageTable;
}

namespace qv::game {

class CoinsContainer;
class UILevelItem;
class UIHeroItem;
class UIArrowItem;
class UIStoreItem;

class UIStart : public Component {
  QV_COMPONENT(UIStart)

 public:
  /// The live menu controller, or null outside the menu scene.
  static UIStart* Instance();

  // Unlock thresholds: a mode stays locked while maxLevel is at most its value.
  int endlessLimit = 10;
  int hunterLimit = 10;
  int pvpLimit = 15;
  int appleLimit = 20;
  std::string ShareTimesURL;
  std::string ShareURL;
  int ShareTimes = -1;
  /// Width step of the hero and arrow lists' scroll offset.
  int scrollViewStep = 626;
  std::shared_ptr<AudioClip> backMusic;
  std::string UIDLogin;
  std::string nickname;
  /// The four coin displays: mode, level, hero and arrow panels.
  std::vector<Handle<CoinsContainer>> coinList;
  /// Digit sprites: coinPath + 0..9.
  std::string coinPath = "Texture2D/Level_g";
  /// Runs on every acknowledgement of the message dialog until the next message.
  std::function<void()> UIStartCallBack;
  Handle<GameObject> SignviewPanel;
  int TotalCoolingTime = 600;
  Handle<ui::Text> CoolingTimeText;
  int mumite = 0;
  int second = 0;
  // Each list is built once per visit of the scene.
  bool bLoadStore = false;
  bool bLoadLevel = false;
  bool bLoadHero = false;
  bool bLoadArrow = false;
  Handle<UILevelItem> selectedLev;
  Handle<UIHeroItem> selectedHero;
  Handle<UIArrowItem> selectedArrow;

  // Panels and controls, found under the controller's object when it is created.
  Handle<GameObject> menuPanel;
  Handle<ui::Button> modeBtn;
  Handle<ui::Button> shareBtn;
  Handle<ui::Button> rankBtn;
  Handle<ui::Text> bestText;
  Handle<ui::Toggle> toggleSound;
  Handle<ui::Button> signviewBtn;
  Handle<GameObject> endlessLockObject;
  Handle<GameObject> pvpLockObject;
  Handle<GameObject> hunterLockObject;
  Handle<GameObject> appleLockObject;
  Handle<ui::Text> m_nickName;
  Handle<GameObject> rankPanel;
  Handle<ui::Button> endlessBtn;
  Handle<ui::Button> PVPBtn;
  Handle<GameObject> rankpanelRankEndless;
  Handle<GameObject> rankpanelRankPVP;
  Handle<ui::RectTransform> endlessRankContentTFM;
  Handle<ui::Text> endlessMyRankId;
  Handle<ui::Text> endlessMyRankCount;
  Handle<ui::Text> endlessMyRankScore;
  Handle<ui::RectTransform> PVPRankContentTFM;
  Handle<ui::Text> PVPMyRankId;
  Handle<ui::Text> PVPMyRankCount;
  Handle<ui::Text> PVPMyRankFightNum;
  Handle<ui::Text> PVPMyRankVictoryNum;
  Handle<ui::Text> PVPMyRankWinRate;
  Handle<GameObject> storePanel;
  Handle<GameObject> quitPanel_;
  Handle<ui::RectTransform> storeContentTFM;
  Handle<GameObject> modePanel;
  Handle<GameObject> levelPanel;
  Handle<ui::RectTransform> levelContentTFM;
  Handle<GameObject> heroPanel;
  Handle<ui::RectTransform> heroContentTFM;
  Handle<GameObject> arrowPanel;
  Handle<ui::RectTransform> arrowContentTFM;
  Handle<GameObject> messagePanel;
  Handle<ui::Text> messageText;
  Handle<GameObject> buyHeroArrowPanel;
  Handle<ui::Text> buyHeroArrowText;
  Handle<GameObject> confirmPanel;
  Handle<ui::Button> confirmBtn;
  Handle<GameObject> m_NickNamePanel;
  Handle<ui::InputField> m_nickNameIF;

  // ---- shell -------------------------------------------------------------
  /// Redraws the four coin displays with `val` (99999 at most; a negative value as 0).
  void SetCoins(int val);
  /// Opens the message dialog; `callback` (may be empty) runs on each acknowledgement.
  void ShowMessage(const std::string& msg, std::function<void()> callback);
  /// Hides the main panels and the dialogs the menu steps replace.
  void CloseAllPanel();
  /// Shows each mode's lock marker while maxLevel is at most its threshold.
  void RefreshLocks();
  /// The stored nickname in its label, or "未登录！".
  void ShowNickName();

  void ButtonMode_Click();
  void ButtonLevel_Click();
  void ButtonEndless_Click();
  void ButtonPVP_Click();
  void ButtonHunter_Click();
  void ButtonApple_Click();
  void ButtonHero_Click();
  void ButtonArrow_Click();
  void ButtonStart_Click();
  void ButtonBackToMode_Click();
  /// The hero panel's back button: the level list in LEVEL mode, the main panel otherwise.
  void ButtonHeroBack_Click();
  void ButtonMenu_RankClick();
  void ButtonMsgOK_Click();
  void ToggleSound_OnChanged(bool on);
  void ButtonInfo_Click();
  void ButtonInfoClose_Click();
  void ButtonQuite_Click();
  /// The desktop quit confirmation's two buttons.
  void QuitConfirm_Click();
  void QuitCancel_Click();
  void ButtonSignViewOnclick();
  void ButtonMenu_Click();
  void ButtonMore_Click();
  /// The start routine: coins, the chosen hero and arrow checked against the owned list,
  /// then back to the main panel.
  Routine PostStartService();

  // ---- level, hero and arrow ---------------------------------------------
  Routine LoadLevelCo();
  Routine LoadHeroCo();
  Routine LoadArrowCo();
  void LevelItem_Click(UILevelItem* item);
  void HeroItem_Click(UIHeroItem* item);
  void ArrowItem_Click(UIArrowItem* item);
  Routine ReadForPostHero(Handle<UIHeroItem> item);
  Routine ReadForPostArrow(Handle<UIArrowItem> item);
  Routine ReadyForHeroConfirm(Handle<UIHeroItem> item);
  Routine ReadyForArrowConfirm(Handle<UIArrowItem> item);
  /// The purchase confirmation step: one frame, nothing sent.
  Routine PostHeroService(Handle<UIHeroItem> item);
  Routine PostArrowService(Handle<UIArrowItem> item);
  void PostHeroDone(UIHeroItem* item);
  void PostArrowDone(UIArrowItem* item);
  void ShowHeroArrowMessage(const std::string& msg);
  void ButtonHeroArrow_Click();
  void ButtonGetGold_Click();
  void ButtonBuyGold_Click();
  void ButtonBack_Click();
  /// The hero and arrow lists' slide: the content's x that brings item k of n into a
  /// view of `shown` whole items, as near its middle as the list's ends allow — a whole
  /// number of steps, so the list rests on whole cards as a drag leaves it.
  static int ScrollOffset(int k, int n, int shown, int step);

  // ---- store -------------------------------------------------------------
  void ButtonStore_Click();
  Routine LoadStoreCo();
  void StoreItem_Click(UIStoreItem* item);
  /// The bridge's message after a purchase.
  void BuySuccess();
  /// An order result from the platform side ("0" = success).
  void OrderBack(const std::string& flag);
  void ButtonStoreToMenu_Click();

  // ---- rewards the bridge routes here -------------------------------------
  /// Reward "10" (20 coins, already credited): coin displays, shortage dialog closed.
  void messagePaneladdGold_10();
  /// Reward "8": the first gold gift's 40 coins.
  void addGoldForGift1();
  // The first gold gift, whose reward comes back through addGoldForGift1.
  void ButtonGoldGift1_Click();
  void ButtonGetGoldGift1Sure_Click();
  void ButtonGetGoldGift1addGold_Click();
  void ButtonGetGoldGift1Close_Click();
  Routine startCoolingTime();

  // ---- rankings (ui_start_rank.cpp) ---------------------------------------
  /// Fetches both rankings at once; the panel opens on the endless reply.
  void ButtonRank_Click();
  Routine PostRankService();
  Routine PostPVPRankService();
  Routine ReadyForRank();
  Routine ReadyForPVPRank();
  Routine LoadRankCo();
  Routine LoadRankPVPCo();
  Routine ChangeRankEndless();
  Routine ChangeRankPVP();
  /// The own PVP row's win rate: "0.00%" without duels, else victory × 100 / count with
  /// two decimals in number format and "%".
  static std::string WinRateText(int count, int victory);

  // ---- second gift, share and nickname (ui_start_share.cpp) -----------------
  void ButtonGoldGift2_Click();
  /// Advertisement 9; its reward reaches the sign-in view when that is open, else this
  /// gift's addGoldForGift2.
  void ButtonGetGoldGift2Sure_Click();
  void ButtonGetGoldGift2Close_Click();
  /// The second gift's 20 coins.
  void addGoldForGift2();
  void ButtonShare_Click();
  Routine ReadyForShareCoin(int shareType);
  Routine PostShareTimesService(int shareType);
  Routine PostShareService(int shareType);
  void ChangeNickName();
  /// Asks to confirm the one rename with the typed name.
  void ChangeN();
  /// The confirmation's yes: the rename goes to the server.
  void ConfirmNickName();
  void CloseNickNameConfirm();
  void CloseNickName();
  /// The characters used of the name field's limit, red once it is full.
  void ShowNickNameCount();
  Routine PostNickNameToService(std::string name);

  static void RegisterMessages(MessageTable<UIStart>& m);
  void Reflect(Reflector& r) override;
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  template <class T>
  Handle<T> Control(const std::string& path) const;
  Handle<GameObject> Child(const std::string& path) const;
  void Bind(const Handle<ui::Button>& button, void (UIStart::*handler)());
  void BindUnder(const std::string& path, void (UIStart::*handler)());
  void ModeButton(BattleMode mode, int limit, const char* lockedMessage);
  void Gift1Claimed();
  Routine LoadInfoPicture();
  static bool Owns(int id);
  // The online panels' bindings and messages (ui_start_rank.cpp, ui_start_share.cpp).
  void AwakeRank();
  void AwakeShare();
  static void RegisterOnlineMessages(MessageTable<UIStart>& m);
  void RankFailed(const std::string& message);
  void ShowRankPage(bool endless);

  RoutineHandle coolingRoutine_;
  Handle<GameObject> nickNameConfirmPanel_;
  Handle<ui::Text> nickNameCount_;
  std::string pendingNickName_;
  Handle<GameObject> infoPanel_;
  Handle<ui::RawImage> infoImage_;
  Handle<GameObject> goldGift1Panel_;
  Handle<GameObject> goldGift2Panel_;
  Handle<ui::Button> goldGift1Btn_;
  Handle<GameObject> levelBoardTemplate_;
  Handle<GameObject> heroItemTemplate_;
  Handle<GameObject> arrowItemTemplate_;
  Handle<GameObject> storeItemTemplate_;
};

}  // namespace qv::game
