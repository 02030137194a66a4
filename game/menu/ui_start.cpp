/*
 * Wires the menu scene to its handlers and keeps what the panels share: the coin display, the
 * message box, the mode locks and the nickname. Awake looks up scene objects by path, stores them
 * as handles, binds buttons and hides the overlays and list templates. Start then closes the
 * panels, shows the main one and fills in values from UserData. A lookup that finds nothing leaves
 * an empty handle, which the code here tests before use, so a renamed scene object silently loses
 * its function.
 */
#include "game/menu/ui_start.h"

// The menu controller's creation and the shell the panels share: coins, messages, locks.
// The panels themselves: ui_start_main.cpp (main panel and modes), ui_start_lists.cpp
// (level, hero and arrow lists), ui_start_store.cpp (store), ui_start_services.cpp
// (bridge rewards and the gold gift), ui_start_rank.cpp (rankings), ui_start_share.cpp
// (second gift, share reward, nickname).

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/registry.h"
#include "engine/core/transform.h"
#include "engine/ui/image.h"
#include "game/combat/coins_container.h"
#include "game/data/audio_manager.h"
#include "game/data/user_data.h"
#include "game/net/utility.h"
#include "game/widgets/widget_util.h"

namespace qv::game {
namespace {

// Set at the end of Awake and cleared in OnDestroy. Being a handle, it gives null rather than a
// dangling pointer once the menu is gone.
Handle<UIStart> gInstance;

// Texts the player reads.
constexpr const char* kNoNickname = "未登录！";
constexpr const char* kBestScore = "最高得分: ";

constexpr int kCoinDigits = 5;
// The largest number that fits in kCoinDigits digits; the two constants have to change together.
constexpr int kMostCoinsShown = 99999;

}  // namespace

QV_REGISTER_COMPONENT(UIStart)

UIStart* UIStart::Instance() { return gInstance.Get(); }

// Handlers listed here can be called by name, so a string must stay in step with whatever sends it
// even if the method is renamed. Buttons bound in Awake do not depend on this table.
void UIStart::RegisterMessages(MessageTable<UIStart>& m) {
  m.Add("ButtonMode_Click", &UIStart::ButtonMode_Click);
  m.Add("ButtonLevel_Click", &UIStart::ButtonLevel_Click);
  m.Add("ButtonEndless_Click", &UIStart::ButtonEndless_Click);
  m.Add("ButtonPVP_Click", &UIStart::ButtonPVP_Click);
  m.Add("ButtonHunter_Click", &UIStart::ButtonHunter_Click);
  m.Add("ButtonApple_Click", &UIStart::ButtonApple_Click);
  m.Add("ButtonHero_Click", &UIStart::ButtonHero_Click);
  m.Add("ButtonArrow_Click", &UIStart::ButtonArrow_Click);
  m.Add("ButtonStart_Click", &UIStart::ButtonStart_Click);
  m.Add("ButtonBackToMode_Click", &UIStart::ButtonBackToMode_Click);
  m.Add("ButtonMenu_RankClick", &UIStart::ButtonMenu_RankClick);
  m.Add("ButtonMsgOK_Click", &UIStart::ButtonMsgOK_Click);
  m.Add("ButtonInfo_Click", &UIStart::ButtonInfo_Click);
  m.Add("ButtonInfoClose_Click", &UIStart::ButtonInfoClose_Click);
  m.Add("ButtonQuite_Click", &UIStart::ButtonQuite_Click);
  m.Add("ButtonSignViewOnclick", &UIStart::ButtonSignViewOnclick);
  m.Add("ButtonMenu_Click", &UIStart::ButtonMenu_Click);
  m.Add("ButtonMore_Click", &UIStart::ButtonMore_Click);
  m.Add("ButtonStore_Click", &UIStart::ButtonStore_Click);
  m.Add("ButtonStoreToMenu_Click", &UIStart::ButtonStoreToMenu_Click);
  m.Add("ButtonHeroArrow_Click", &UIStart::ButtonHeroArrow_Click);
  m.Add("ButtonGetGold_Click", &UIStart::ButtonGetGold_Click);
  m.Add("ButtonBuyGold_Click", &UIStart::ButtonBuyGold_Click);
  m.Add("ButtonBack_Click", &UIStart::ButtonBack_Click);
  m.Add("BuySuccess", &UIStart::BuySuccess);
  m.Add("OrderBack", &UIStart::OrderBack);
  m.Add("messagePaneladdGold_10", &UIStart::messagePaneladdGold_10);
  m.Add("addGoldForGift1", &UIStart::addGoldForGift1);
  RegisterOnlineMessages(m);
}

// The strings are the keys under which the fields are exposed. Awake already uses the four limits
// and backMusic, and Start uses coinPath through SetCoins, so these need their values by then.
void UIStart::Reflect(Reflector& r) {
  r.Field("endlessLimit", endlessLimit);
  r.Field("hunterLimit", hunterLimit);
  r.Field("pvpLimit", pvpLimit);
  r.Field("appleLimit", appleLimit);
  r.Field("scrollViewStep", scrollViewStep);
  r.Field("backMusic", backMusic);
  r.Field("coinPath", coinPath);
  r.Field("SignviewPanel", SignviewPanel);
  r.Field("TotalCoolingTime", TotalCoolingTime);
  r.Field("CoolingTimeText", CoolingTimeText);
}

// ---- lookups ----------------------------------------------------------------

Handle<GameObject> UIStart::Child(const std::string& path) const {
  return widget::FindChild(this, path);
}

// Gives an empty handle in two cases: nothing at path, which is not logged here, or an object
// without a T, which is logged as an error since the scene then has the object but not the
// expected component.
template <class T>
Handle<T> UIStart::Control(const std::string& path) const {
  GameObject* go = widget::FindChild(this, path);
  if (!go) return {};
  T* c = go->GetComponent<T>();
  if (!c) QV_LOG_ERROR("menu: '" << path << "' has no " << T::kTypeName);
  return c;
}

// Ignores an empty button handle, so callers pass lookup results without testing them. Each call
// adds a listener and replaces none: binding the same button twice would run the handler twice per
// click.
void UIStart::Bind(const Handle<ui::Button>& button, void (UIStart::*handler)()) {
  if (ui::Button* b = button.Get())
    b->onClick.AddListener([self = Handle<UIStart>(this), handler] {
      if (UIStart* s = self.Get()) (s->*handler)();
    });
}

// For paths that name a button or an object holding one further down: the search takes the first
// button found under the object. An object without one is logged, and Bind then receives null and
// does nothing.
void UIStart::BindUnder(const std::string& path, void (UIStart::*handler)()) {
  GameObject* go = widget::FindChild(this, path);
  ui::Button* button = go ? go->GetComponentInChildren<ui::Button>(true) : nullptr;
  if (go && !button) QV_LOG_ERROR("menu: no button under '" << path << "'");
  Bind(button, handler);
}

// ---- creation ---------------------------------------------------------------

void UIStart::Awake() {
  // The two addresses are joined without a separator, so Utility::postURL has to end with its own
  // slash.
  ShareTimesURL = Utility::postURL + "findUserTodayShareInfo";
  ShareURL = Utility::postURL + "shareResult";

  menuPanel = Child("MenuPanel");
  modeBtn = Control<ui::Button>("MenuPanel/ButtonMode");
  Bind(modeBtn, &UIStart::ButtonMode_Click);
  // shareBtn and rankBtn are only looked up at this point; unlike modeBtn, they get no listener in
  // this method.
  shareBtn = Control<ui::Button>("MenuPanel/ButtonShare");
  rankBtn = Control<ui::Button>("MenuPanel/Roof/ButtonRank");
  BindUnder("MenuPanel/Roof/ButtonStore", &UIStart::ButtonStore_Click);
  bestText = Control<ui::Text>("MenuPanel/TextBest");
  toggleSound = Control<ui::Toggle>("MenuPanel/Roof/ToggleSound");
  if (ui::Toggle* t = toggleSound.Get())
    t->onValueChanged.AddListener([self = Handle<UIStart>(this)](bool on) {
      if (self) self->ToggleSound_OnChanged(on);
    });
  BindUnder("MenuPanel/Roof/ButtonInfo", &UIStart::ButtonInfo_Click);
  BindUnder("MenuPanel/Roof/ButtonQuite", &UIStart::ButtonQuite_Click);
  quitPanel_ = Child("QuitPanel");
  BindUnder("QuitPanel/ButtonQuit", &UIStart::QuitConfirm_Click);
  BindUnder("QuitPanel/ButtonCancel", &UIStart::QuitCancel_Click);
  goldGift1Btn_ = Control<ui::Button>("MenuPanel/leftMiddle/GoldGift1/ButtonGoldGift1");
  Bind(goldGift1Btn_, &UIStart::ButtonGoldGift1_Click);
  signviewBtn = Control<ui::Button>("MenuPanel/leftMiddle/ButtonSignView/ButtonSign");
  Bind(signviewBtn, &UIStart::ButtonSignViewOnclick);
  if (GameObject* modes = widget::FindChild(this, "MenuPanel/SelectMode")) {
    struct ModeBinding {
      const char* name;
      void (UIStart::*handler)();
      Handle<GameObject>* lock;
    };
    // Pairs a button's object name with its handler and with the member that receives its lock
    // picture. Level has no lock member because RefreshLocks never locks that mode.
    const ModeBinding bindings[] = {{"Level", &UIStart::ButtonLevel_Click, nullptr},
                                    {"Endless", &UIStart::ButtonEndless_Click, &endlessLockObject},
                                    {"PVP", &UIStart::ButtonPVP_Click, &pvpLockObject},
                                    {"Hunter", &UIStart::ButtonHunter_Click, &hunterLockObject},
                                    {"Apple", &UIStart::ButtonApple_Click, &appleLockObject}};
    for (ui::Button* button : modes->GetComponentsInChildren<ui::Button>(true)) {
      for (const ModeBinding& b : bindings) {
        // Names must match exactly; a button under SelectMode with another name is left unbound.
        if (button->name() != b.name) continue;
        Bind(button, b.handler);
        // A mode button without a "lock" child keeps an empty handle.
        if (b.lock)
          if (Transform* lock = button->transform()->Find("lock")) *b.lock = lock->gameObject();
      }
    }
  }
  m_nickName = Control<ui::Text>("MenuPanel/Roof/nickName/Text");

  infoPanel_ = Child("InfoPanel");
  BindUnder("InfoPanel/Close", &UIStart::ButtonInfoClose_Click);
  infoImage_ = Control<ui::RawImage>("InfoPanel/RawImage");
  goldGift1Panel_ = Child("GetGoldGift1Panel");
  BindUnder("GetGoldGift1Panel/Close", &UIStart::ButtonGetGoldGift1Close_Click);
  BindUnder("GetGoldGift1Panel/Sure", &UIStart::ButtonGetGoldGift1Sure_Click);
  BindUnder("GetGoldGift1Panel/addGold/ButtonAddGold", &UIStart::ButtonGetGoldGift1addGold_Click);
  goldGift2Panel_ = Child("GetGoldGift2Panel");

  rankPanel = Child("RankPanel");
  BindUnder("RankPanel/BG/Close", &UIStart::ButtonMenu_RankClick);
  endlessBtn = Control<ui::Button>("RankPanel/BG/ButtonEndless");
  PVPBtn = Control<ui::Button>("RankPanel/BG/ButtonPVP");
  rankpanelRankEndless = Child("RankPanel/EndlessRank");
  rankpanelRankPVP = Child("RankPanel/PVPRank");
  endlessRankContentTFM =
      Control<ui::RectTransform>("RankPanel/EndlessRank/Scroll View/Viewport/Content");
  endlessMyRankId = Control<ui::Text>("RankPanel/EndlessRank/MyRank/TextUID");
  endlessMyRankCount = Control<ui::Text>("RankPanel/EndlessRank/MyRank/Rank");
  endlessMyRankScore = Control<ui::Text>("RankPanel/EndlessRank/MyRank/TextScore");
  PVPRankContentTFM = Control<ui::RectTransform>("RankPanel/PVPRank/Scroll View/Viewport/Content");
  PVPMyRankId = Control<ui::Text>("RankPanel/PVPRank/MyRank/TextNickname");
  PVPMyRankCount = Control<ui::Text>("RankPanel/PVPRank/MyRank/TextRank");
  PVPMyRankFightNum = Control<ui::Text>("RankPanel/PVPRank/MyRank/TextFightnum");
  PVPMyRankVictoryNum = Control<ui::Text>("RankPanel/PVPRank/MyRank/TextVictoryNum");
  PVPMyRankWinRate = Control<ui::Text>("RankPanel/PVPRank/MyRank/TextWinRate");

  storePanel = Child("StorePanel");
  BindUnder("StorePanel/ImageBackground/ButtonMenu", &UIStart::ButtonStoreToMenu_Click);
  storeContentTFM = Control<ui::RectTransform>("StorePanel/Scroll View/Viewport/Content");
  storeItemTemplate_ = Child("StorePanel/Scroll View/Viewport/Content/StoreItem");

  modePanel = Child("ModePanel");
  levelPanel = Child("LevelPanel");
  BindUnder("LevelPanel/Bg/ButtonBack", &UIStart::ButtonBackToMode_Click);
  BindUnder("LevelPanel/Bg/ButtonHero", &UIStart::ButtonHero_Click);
  levelContentTFM = Control<ui::RectTransform>("LevelPanel/Scroll View/Viewport/Content");
  levelBoardTemplate_ = Child("LevelPanel/Scroll View/Viewport/Content/LevelBoard");
  heroPanel = Child("HeroPanel");
  BindUnder("HeroPanel/Bg/ButtonArrow", &UIStart::ButtonArrow_Click);
  BindUnder("HeroPanel/Bg/ButtonBack", &UIStart::ButtonHeroBack_Click);
  heroContentTFM = Control<ui::RectTransform>("HeroPanel/Scroll View/Viewport/Content");
  heroItemTemplate_ = Child("HeroPanel/Scroll View/Viewport/Content/HeroItem");
  arrowPanel = Child("ArrowPanel");
  BindUnder("ArrowPanel/Bg/ButtonStart", &UIStart::ButtonStart_Click);
  // Going back from the arrows uses the same handler as the hero button of the level panel, so a
  // change to ButtonHero_Click affects both ways into the hero panel.
  BindUnder("ArrowPanel/Bg/ButtonBack", &UIStart::ButtonHero_Click);
  arrowContentTFM = Control<ui::RectTransform>("ArrowPanel/Scroll View/Viewport/Content");
  arrowItemTemplate_ = Child("ArrowPanel/Scroll View/Viewport/Content/ArrowItem");

  messagePanel = Child("MessagePanel");
  messageText = Control<ui::Text>("MessagePanel/TextMessage");
  // Every button found in the message panel acts as OK, so adding one there with another purpose
  // would also dismiss the message and run its callback.
  if (GameObject* panel = messagePanel.Get())
    for (ui::Button* button : panel->GetComponentsInChildren<ui::Button>(true))
      Bind(button, &UIStart::ButtonMsgOK_Click);
  buyHeroArrowPanel = Child("BuyHeroArrowPanel");
  buyHeroArrowText = Control<ui::Text>("BuyHeroArrowPanel/TextMessage");
  BindUnder("BuyHeroArrowPanel/Close", &UIStart::ButtonHeroArrow_Click);
  BindUnder("BuyHeroArrowPanel/GetGoldBtn", &UIStart::ButtonGetGold_Click);
  BindUnder("BuyHeroArrowPanel/BuyGoldBtn", &UIStart::ButtonBuyGold_Click);
  confirmPanel = Child("ConfirmPanel");
  BindUnder("ConfirmPanel/Back", &UIStart::ButtonBack_Click);
  confirmBtn = Control<ui::Button>("ConfirmPanel/Confirm");
  m_NickNamePanel = Child("NickNamePanel");
  m_nickNameIF = Control<ui::InputField>("NickNamePanel/InputField");

  // The four panels that show a coin count. A display that is missing still adds an empty handle
  // to coinList, which SetCoins skips.
  for (const char* path : {"ModePanel/ImageCoins", "LevelPanel/Bg/ImageCoins",
                           "HeroPanel/Bg/ImageCoins", "ArrowPanel/Bg/ImageCoins"})
    coinList.push_back(Control<CoinsContainer>(path));

  // Has to follow the SelectMode loop above, which fills in the lock handles.
  RefreshLocks();
  widget::SetShown(infoPanel_, false);
  widget::SetShown(goldGift1Panel_, false);
  widget::SetShown(goldGift2Panel_, false);
  // These are the sample entries that sit in the scene inside the lists' Content objects. They are
  // hidden so that they do not appear as rows of their own.
  for (const Handle<GameObject>& t :
       {levelBoardTemplate_, heroItemTemplate_, arrowItemTemplate_, storeItemTemplate_,
        Child("RankPanel/EndlessRank/Scroll View/Viewport/Content/ImageContent"),
        Child("RankPanel/PVPRank/Scroll View/Viewport/Content/ImageContent")})
    widget::SetShown(t, false);
  AwakeRank();
  AwakeShare();
  ShowNickName();
  if (AudioManager* audio = AudioManager::Instance()) audio->PlayMusic(backMusic);
  // Registered last: while Awake runs, including AwakeRank and AwakeShare, Instance() does not yet
  // return this menu.
  gInstance = this;
}

void UIStart::Start() {
  // Closing comes first because menuPanel is among the panels that CloseAllPanel hides; in the
  // other order the menu would start blank.
  CloseAllPanel();
  widget::SetShown(menuPanel, true);
  UserData& user = UserData::Instance();
  SetCoins(user.coins);
  if (ui::Text* best = bestText.Get()) best->text = kBestScore + std::to_string(user.bestScore);
  if (ui::Toggle* t = toggleSound.Get()) {
    AudioManager* audio = AudioManager::Instance();
    // The toggle shows sound on, the opposite of SoundMute(), and is on when there is no
    // AudioManager. Setting it without notifying keeps ToggleSound_OnChanged from running as if
    // the player had clicked.
    t->SetIsOnWithoutNotify(!(audio && audio->SoundMute()));
  }
  if (!user.isOpenReliveBtn) user.isOpenReliveBtn = true;
  StartRoutine(LoadInfoPicture());
}

void UIStart::OnDestroy() {
  // Only the registered menu clears the entry, so destroying an older one does not unregister its
  // successor.
  if (gInstance.Get() == this) gInstance.Reset();
}

// ---- shell ------------------------------------------------------------------

void UIStart::RefreshLocks() {
  // A limit is the last level at which the mode is still locked: with a limit of 10, a player at
  // level 10 sees the lock and one at level 11 does not. This only shows or hides the pictures; it
  // does not disable the buttons.
  const int maxLevel = UserData::Instance().maxLevel;
  widget::SetShown(endlessLockObject, maxLevel <= endlessLimit);
  widget::SetShown(pvpLockObject, maxLevel <= pvpLimit);
  widget::SetShown(hunterLockObject, maxLevel <= hunterLimit);
  widget::SetShown(appleLockObject, maxLevel <= appleLimit);
}

// Reads the stored name again on each call, so it has to be called after "NICKNAME" changes for
// the label to follow. With no name the label shows the placeholder, while nickname itself stays
// empty.
void UIStart::ShowNickName() {
  nickname = Prefs::GetString("NICKNAME", "");
  if (ui::Text* label = m_nickName.Get()) label->text = nickname.empty() ? kNoNickname : nickname;
}

// A new full panel must be added to this list or it will stay visible when another is opened. The
// info panel and the two gold gift panels are not in it; Awake hides those.
void UIStart::CloseAllPanel() {
  for (const Handle<GameObject>& panel :
       {menuPanel, rankPanel, SignviewPanel, storePanel, modePanel, levelPanel, heroPanel,
        arrowPanel, messagePanel, confirmPanel, m_NickNamePanel, nickNameConfirmPanel_})
    widget::SetShown(panel, false);
}

// Writes the amount as one sprite per digit into each coin display. 305 puts 3 in golds[4], 0 in
// golds[3] and 5 in golds[2], and switches golds[1] and golds[0] off. Negative amounts show as 0
// and 123456 shows as 99999. Only the display changes; UserData keeps its own count.
void UIStart::SetCoins(int val) {
  // Digits from the most significant, which always sits in golds[4].
  std::string digits = val < 0 ? "0" : std::to_string(std::min(val, kMostCoinsShown));
  for (const Handle<CoinsContainer>& container : coinList) {
    CoinsContainer* c = container.Get();
    if (!c) continue;
    const auto& golds = c->golds();
    // A container with fewer than five images is filled only as far as it goes, and images beyond
    // the fifth are left alone.
    const int shown = std::min<int>(kCoinDigits, int(golds.size()));
    const int count = int(digits.size());
    for (int i = 0; i < shown; ++i) {
      ui::Image* image = golds[size_t(i)].Get();
      if (!image) continue;
      // golds[4] holds digit 0 of the text, golds[3] digit 1, and so on.
      int index = kCoinDigits - 1 - i;
      // This test also guards the digits[index] access below, since index can reach 4 while a
      // short number has fewer characters.
      bool used = index < count;
      image->gameObject()->SetActive(used);
      if (used) image->sprite = widget::LoadSprite(coinPath + digits[size_t(index)]);
    }
  }
}

// There is one message box and one stored callback: a second call before OK replaces both the text
// and the action, and the first action never runs. An empty callback clears the earlier one.
void UIStart::ShowMessage(const std::string& msg, std::function<void()> callback) {
  widget::SetShown(messagePanel, true);
  if (ui::Text* t = messageText.Get()) t->text = msg;
  UIStartCallBack = std::move(callback);
}

void UIStart::ButtonMsgOK_Click() {
  // Hidden before the callback runs; the other way round, a message shown by the callback would be
  // closed at once.
  widget::SetShown(messagePanel, false);
  widget::PlayClick();
  // A copy: the callback may show another message and replace itself.
  if (auto callback = UIStartCallBack) callback();
}

}  // namespace qv::game
