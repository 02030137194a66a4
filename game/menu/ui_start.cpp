#include "game/menu/ui_start.h"

#include <algorithm>
#include <filesystem>

#include "engine/core/game_object.h"
#include "engine/core/instantiate.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/registry.h"
#include "engine/core/resources.h"
#include "engine/core/scene_manager.h"
#include "engine/core/transform.h"
#include "engine/core/tween.h"
#include "engine/net/web_request.h"
#include "engine/render/texture.h"
#include "engine/ui/image.h"
#include "game/combat/coins_container.h"
#include "game/data/audio_manager.h"
#include "game/data/table_manager.h"
#include "game/data/user_data.h"
#include "game/menu/network_reachability.h"
#include "game/net/utility.h"
#include "game/platform/sdk.h"
#include "game/widgets/ui_arrow_item.h"
#include "game/widgets/ui_hero_item.h"
#include "game/widgets/ui_level_item.h"
#include "game/widgets/ui_store_item.h"
#include "game/widgets/widget_util.h"

namespace qv::game {
namespace {

Handle<UIStart> gInstance;

// Texts the player reads.
constexpr const char* kNoNickname = "未登录！";
constexpr const char* kBestScore = "最高得分: ";
constexpr const char* kLevelLocked = "关卡锁住了。";
constexpr const char* kHeroShortage = "金币不足，您不能使用这个英雄。";
constexpr const char* kArrowShortage = "金币不足，您不能使用这个箭矢。";
constexpr const char* kNoNetworkForPvp = "请先连接网络再进行PVP游戏！！";
constexpr const char* kOrderFailed = "<color=red>购买失败。</color>";
constexpr const char* kPleaseWait = "<color=#FF8C00>请稍候......</color>";
constexpr const char* kGiftLabel = "金币礼包";

constexpr int kCoinDigits = 5;
constexpr int kMostCoinsShown = 99999;

}  // namespace

QV_REGISTER_COMPONENT(UIStart)

UIStart* UIStart::Instance() { return gInstance.Get(); }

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
}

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

template <class T>
Handle<T> UIStart::Control(const std::string& path) const {
  GameObject* go = widget::FindChild(this, path);
  if (!go) return {};
  T* c = go->GetComponent<T>();
  if (!c) QV_LOG_ERROR("menu: '" << path << "' has no " << T::kTypeName);
  return c;
}

void UIStart::Bind(const Handle<ui::Button>& button, void (UIStart::*handler)()) {
  if (ui::Button* b = button.Get())
    b->onClick.AddListener([self = Handle<UIStart>(this), handler] {
      if (UIStart* s = self.Get()) (s->*handler)();
    });
}

void UIStart::BindUnder(const std::string& path, void (UIStart::*handler)()) {
  GameObject* go = widget::FindChild(this, path);
  ui::Button* button = go ? go->GetComponentInChildren<ui::Button>(true) : nullptr;
  if (go && !button) QV_LOG_ERROR("menu: no button under '" << path << "'");
  Bind(button, handler);
}

// ---- creation ---------------------------------------------------------------

void UIStart::Awake() {
  ShareTimesURL = Utility::postURL + "findUserTodayShareInfo";
  ShareURL = Utility::postURL + "shareResult";

  menuPanel = Child("MenuPanel");
  modeBtn = Control<ui::Button>("MenuPanel/ButtonMode");
  Bind(modeBtn, &UIStart::ButtonMode_Click);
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
    const ModeBinding bindings[] = {{"Level", &UIStart::ButtonLevel_Click, nullptr},
                                    {"Endless", &UIStart::ButtonEndless_Click, &endlessLockObject},
                                    {"PVP", &UIStart::ButtonPVP_Click, &pvpLockObject},
                                    {"Hunter", &UIStart::ButtonHunter_Click, &hunterLockObject},
                                    {"Apple", &UIStart::ButtonApple_Click, &appleLockObject}};
    for (ui::Button* button : modes->GetComponentsInChildren<ui::Button>(true)) {
      for (const ModeBinding& b : bindings) {
        if (button->name() != b.name) continue;
        Bind(button, b.handler);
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
  BindUnder("ArrowPanel/Bg/ButtonBack", &UIStart::ButtonHero_Click);
  arrowContentTFM = Control<ui::RectTransform>("ArrowPanel/Scroll View/Viewport/Content");
  arrowItemTemplate_ = Child("ArrowPanel/Scroll View/Viewport/Content/ArrowItem");

  messagePanel = Child("MessagePanel");
  messageText = Control<ui::Text>("MessagePanel/TextMessage");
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

  for (const char* path : {"ModePanel/ImageCoins", "LevelPanel/Bg/ImageCoins",
                           "HeroPanel/Bg/ImageCoins", "ArrowPanel/Bg/ImageCoins"})
    coinList.push_back(Control<CoinsContainer>(path));

  RefreshLocks();
  widget::SetShown(infoPanel_, false);
  widget::SetShown(goldGift1Panel_, false);
  widget::SetShown(goldGift2Panel_, false);
  for (const Handle<GameObject>& t :
       {levelBoardTemplate_, heroItemTemplate_, arrowItemTemplate_, storeItemTemplate_,
        Child("RankPanel/EndlessRank/Scroll View/Viewport/Content/ImageContent"),
        Child("RankPanel/PVPRank/Scroll View/Viewport/Content/ImageContent")})
    widget::SetShown(t, false);
  ShowNickName();
  if (AudioManager* audio = AudioManager::Instance()) audio->PlayMusic(backMusic);
  gInstance = this;
}

void UIStart::Start() {
  CloseAllPanel();
  widget::SetShown(menuPanel, true);
  UserData& user = UserData::Instance();
  SetCoins(user.coins);
  if (ui::Text* best = bestText.Get()) best->text = kBestScore + std::to_string(user.bestScore);
  if (ui::Toggle* t = toggleSound.Get()) {
    AudioManager* audio = AudioManager::Instance();
    t->SetIsOnWithoutNotify(!(audio && audio->SoundMute()));
  }
  if (!user.isOpenReliveBtn) user.isOpenReliveBtn = true;
  StartRoutine(LoadInfoPicture());
}

void UIStart::OnDestroy() {
  if (gInstance.Get() == this) gInstance.Reset();
}

// ---- shell ------------------------------------------------------------------

void UIStart::RefreshLocks() {
  const int maxLevel = UserData::Instance().maxLevel;
  widget::SetShown(endlessLockObject, maxLevel <= endlessLimit);
  widget::SetShown(pvpLockObject, maxLevel <= pvpLimit);
  widget::SetShown(hunterLockObject, maxLevel <= hunterLimit);
  widget::SetShown(appleLockObject, maxLevel <= appleLimit);
}

void UIStart::ShowNickName() {
  nickname = Prefs::GetString("NICKNAME", "");
  if (ui::Text* label = m_nickName.Get()) label->text = nickname.empty() ? kNoNickname : nickname;
}

void UIStart::CloseAllPanel() {
  for (const Handle<GameObject>& panel :
       {menuPanel, rankPanel, SignviewPanel, storePanel, modePanel, levelPanel, heroPanel,
        arrowPanel, messagePanel, confirmPanel, m_NickNamePanel})
    widget::SetShown(panel, false);
}

void UIStart::SetCoins(int val) {
  // Digits from the most significant, which always sits in golds[4].
  std::string digits = val < 0 ? "0" : std::to_string(std::min(val, kMostCoinsShown));
  for (const Handle<CoinsContainer>& container : coinList) {
    CoinsContainer* c = container.Get();
    if (!c) continue;
    const auto& golds = c->golds();
    const int shown = std::min<int>(kCoinDigits, int(golds.size()));
    const int count = int(digits.size());
    for (int i = 0; i < shown; ++i) {
      ui::Image* image = golds[size_t(i)].Get();
      if (!image) continue;
      // golds[4] holds digit 0 of the text, golds[3] digit 1, and so on.
      int index = kCoinDigits - 1 - i;
      bool used = index < count;
      image->gameObject()->SetActive(used);
      if (used) image->sprite = widget::LoadSprite(coinPath + digits[size_t(index)]);
    }
  }
}

void UIStart::ShowMessage(const std::string& msg, std::function<void()> callback) {
  widget::SetShown(messagePanel, true);
  if (ui::Text* t = messageText.Get()) t->text = msg;
  UIStartCallBack = std::move(callback);
}

void UIStart::ButtonMsgOK_Click() {
  widget::SetShown(messagePanel, false);
  widget::PlayClick();
  // A copy: the callback may show another message and replace itself.
  if (auto callback = UIStartCallBack) callback();
}

void UIStart::ModeButton(BattleMode mode, int limit, const char* lockedMessage) {
  if (UserData::Instance().maxLevel <= limit) {
    ShowMessage(lockedMessage, {});
    return;
  }
  CloseAllPanel();
  widget::SetShown(heroPanel, true);
  UserData::Instance().mode = mode;
  widget::PlayClick();
  StartRoutine(LoadHeroCo());
}

void UIStart::ButtonEndless_Click() {
  ModeButton(BattleMode::ENDLESS, endlessLimit, "打通第十个关卡就可以解锁无尽模式啦。");
}
void UIStart::ButtonPVP_Click() {
  ModeButton(BattleMode::PVP, pvpLimit, "打通第十五个关卡就可以解锁对战模式啦。");
}
void UIStart::ButtonHunter_Click() {
  ModeButton(BattleMode::HUNTER, hunterLimit, "打通第十个关卡就可以解锁猎手模式啦。");
}
void UIStart::ButtonApple_Click() {
  ModeButton(BattleMode::APPLE, appleLimit, "打通第二十个关卡就可以解锁打靶模式啦。");
}

void UIStart::ButtonLevel_Click() {
  CloseAllPanel();
  widget::SetShown(levelPanel, true);
  UserData::Instance().mode = BattleMode::LEVEL;
  widget::PlayClick();
  SetCoins(UserData::Instance().coins);
  StartRoutine(LoadLevelCo());
}

void UIStart::ButtonHero_Click() {
  CloseAllPanel();
  widget::SetShown(heroPanel, true);
  widget::PlayClick();
  SetCoins(UserData::Instance().coins);
  StartRoutine(LoadHeroCo());
}

void UIStart::ButtonArrow_Click() {
  CloseAllPanel();
  widget::SetShown(arrowPanel, true);
  widget::PlayClick();
  StartRoutine(LoadArrowCo());
}

void UIStart::ButtonHeroBack_Click() {
  if (UserData::Instance().mode == BattleMode::LEVEL)
    ButtonLevel_Click();
  else
    ButtonMode_Click();
}

void UIStart::ButtonBackToMode_Click() {
  CloseAllPanel();
  widget::SetShown(menuPanel, true);
  RefreshLocks();
  widget::PlayClick();
}

void UIStart::ButtonMenu_RankClick() {
  CloseAllPanel();
  widget::SetShown(menuPanel, true);
  widget::PlayClick();
}

void UIStart::ButtonMode_Click() {
  if (ui::Button* b = modeBtn.Get()) b->interactable = false;
  widget::PlayClick();
  StartRoutine(PostStartService());
}

bool UIStart::Owns(int id) {
  const auto& items = UserData::Instance().items;
  return std::find(items.begin(), items.end(), id) != items.end();
}

Routine UIStart::PostStartService() {
  co_await NextFrame();
  UserData& user = UserData::Instance();
  SetCoins(user.coins);
  // Heroes and arrows share one owned list; a choice that is not owned is dropped.
  if (!Owns(user.heroId)) user.heroId = -1;
  if (!Owns(user.arrowId)) user.arrowId = -1;
  if (ui::Button* b = modeBtn.Get()) b->interactable = true;
  ButtonBackToMode_Click();
}

void UIStart::ButtonStart_Click() {
  UserData::Instance().SaveData();
  Tween::KillAll();
  StopAllRoutines();
  widget::PlayClick();
  if (UserData::Instance().mode != BattleMode::PVP || NetworkReachability::IsReachable())
    SceneManager::LoadScene("Battle");
  else
    ShowMessage(kNoNetworkForPvp, {});
}

void UIStart::ToggleSound_OnChanged(bool on) {
  if (AudioManager* audio = AudioManager::Instance()) {
    audio->SetSoundMute(!on);
    audio->SetMusicMute(!on);
    audio->PlayMusic(backMusic);
  }
  widget::PlayClick();
}

void UIStart::ButtonInfo_Click() {
  QV_LOG_INFO("信息");
  widget::PlayClick();
  widget::SetShown(infoPanel_, true);
}

void UIStart::ButtonInfoClose_Click() {
  widget::PlayClick();
  widget::SetShown(infoPanel_, false);
}

Routine UIStart::LoadInfoPicture() {
  // The picture ships beside the content, as a file of the installation.
  auto file = Resources::Resolve("aboutGame", {".png"});
  std::string folder =
      file ? file->parent_path().string()
           : (Resources::Roots().empty() ? std::string(".") : Resources::Roots().front().string());
  auto request = WebRequest::Get("file://" + folder + "/aboutGame.png");
  request->Send();
  co_await request;
  if (!request->error().empty()) {
    QV_LOG_DEBUG("information picture: " << request->error());
    co_return;
  }
  auto data = request->data();
  auto texture = Texture::Decode(data, "aboutGame.png");
  if (texture)
    if (ui::RawImage* image = infoImage_.Get()) image->texture = std::move(texture);
}

void UIStart::ButtonQuite_Click() {
  QV_LOG_INFO("退出");
  widget::PlayClick();
  SDK::QuiteGame();
}

void UIStart::ButtonSignViewOnclick() {
  widget::PlayClick();
  widget::SetShown(SignviewPanel, true);
}

void UIStart::ButtonMenu_Click() {
  widget::SetShown(storePanel, false);
  widget::PlayClick();
}

void UIStart::ButtonMore_Click() { SDK::MoreGame(); }

// ---- level, hero and arrow --------------------------------------------------

Routine UIStart::LoadLevelCo() {
  if (bLoadLevel) co_return;
  bLoadLevel = true;
  Table<LevelRow>* table = TableManager::Instance().LevelTable();
  if (!table) {
    QV_LOG_ERROR("menu: no level table");
    co_return;
  }
  const UserData& user = UserData::Instance();
  Handle<GameObject> board;
  int boards = 0;
  int filled = 0;
  int capacity = 0;
  for (const LevelRow* row : table->GetRows()) {
    if (!board || filled >= capacity) {
      co_await NextFrame();
      GameObject* templ = levelBoardTemplate_.Get();
      ui::RectTransform* content = levelContentTFM.Get();
      if (!templ || !content) co_return;
      GameObject* copy = Instantiate(templ, content->transform());
      copy->SetActive(true);
      // Numbered, so a script or a guide can point at one board.
      copy->name = "LevelBoard" + std::to_string(++boards);
      board = copy;
      filled = 0;
      capacity = copy->transform()->childCount();
      if (capacity == 0) co_return;
    }
    GameObject* slot = board->transform()->GetChild(filled++)->gameObject();
    UILevelItem* item = slot->GetComponent<UILevelItem>();
    if (!item) continue;
    item->SetIsLocked(user.maxLevel < row->Id);
    item->SetIsSelected(user.levelId == row->Id);
    item->SetData(row);
    item->Refresh();
    item->onClick = [self = Handle<UIStart>(this)](UILevelItem* clicked) {
      if (self) self->LevelItem_Click(clicked);
    };
    if (item->IsSelected()) selectedLev = item;
  }
  if (GameObject* last = board.Get())
    for (int i = filled; i < capacity; ++i)
      last->transform()->GetChild(i)->gameObject()->SetActive(false);
}

void UIStart::LevelItem_Click(UILevelItem* item) {
  if (!item || !item->Data()) return;
  if (item->IsLocked()) {
    ShowMessage(kLevelLocked, {});
  } else {
    UserData& user = UserData::Instance();
    user.mode = BattleMode::LEVEL;
    user.levelId = item->Data()->Id;
    if (UILevelItem* previous = selectedLev.Get()) {
      previous->SetIsSelected(false);
      previous->Refresh();
    }
    selectedLev = item;
    item->SetIsSelected(true);
    item->Refresh();
  }
  widget::PlayClick();
}

int UIStart::ScrollOffset(int k, int n, int step) {
  int x = 0;
  for (int j = 1; j <= k; ++j) {
    x -= j == 1 ? step / 2 : step;
    if (j == n - 1) x += step / 2;
  }
  return x;
}

namespace {

// Slides a list's content to bring the chosen item into view.
void SlideTo(const Handle<ui::RectTransform>& content, int x) {
  ui::RectTransform* rt = content.Get();
  if (!rt) return;
  Tween::To([content] { return content ? content->anchoredPosition() : glm::vec2(0.0f); },
            [content](glm::vec2 p) {
              if (content) content->SetAnchoredPosition(p);
            },
            glm::vec2(float(x), 0.0f), 1.0f)
      .SetTarget(rt->gameObject());
}

}  // namespace

Routine UIStart::LoadHeroCo() {
  if (bLoadHero) co_return;
  bLoadHero = true;
  Table<HeroRow>* table = TableManager::Instance().HeroTable();
  if (!table) {
    QV_LOG_ERROR("menu: no hero table");
    co_return;
  }
  const int n = table->RowCount();
  int k = 0;
  int i = 0;
  for (const HeroRow* row : table->GetRows()) {
    GameObject* templ = heroItemTemplate_.Get();
    ui::RectTransform* content = heroContentTFM.Get();
    if (!templ || !content) co_return;
    GameObject* copy = Instantiate(templ, content->transform());
    copy->SetActive(true);
    copy->name = "HeroItem" + std::to_string(row->Id);
    if (UIHeroItem* item = copy->GetComponent<UIHeroItem>()) {
      const UserData& user = UserData::Instance();
      item->SetData(row);
      item->SetIsSelected(user.heroId == row->Id);
      if (Owns(row->Id)) item->SetIsBuy(row->Id != -1);
      item->Refresh();
      item->onClick = [self = Handle<UIStart>(this)](UIHeroItem* clicked) {
        if (self) self->HeroItem_Click(clicked);
      };
      if (item->IsSelected()) {
        selectedHero = item;
        k = i;
      }
    }
    ++i;
    co_await NextFrame();
  }
  SlideTo(heroContentTFM, ScrollOffset(k, n, scrollViewStep));
}

Routine UIStart::LoadArrowCo() {
  if (bLoadArrow) co_return;
  bLoadArrow = true;
  Table<ArrowRow>* table = TableManager::Instance().ArrowTable();
  if (!table) {
    QV_LOG_ERROR("menu: no arrow table");
    co_return;
  }
  const int n = table->RowCount();
  int k = 0;
  int i = 0;
  for (const ArrowRow* row : table->GetRows()) {
    GameObject* templ = arrowItemTemplate_.Get();
    ui::RectTransform* content = arrowContentTFM.Get();
    if (!templ || !content) co_return;
    GameObject* copy = Instantiate(templ, content->transform());
    copy->SetActive(true);
    copy->name = "ArrowItem" + std::to_string(row->Id);
    if (UIArrowItem* item = copy->GetComponent<UIArrowItem>()) {
      const UserData& user = UserData::Instance();
      item->SetData(row);
      item->SetIsSelected(user.arrowId == row->Id);
      if (Owns(row->Id)) item->SetHasBuy(row->Id != -1);
      item->Refresh();
      item->onClick = [self = Handle<UIStart>(this)](UIArrowItem* clicked) {
        if (self) self->ArrowItem_Click(clicked);
      };
      if (item->IsSelected()) {
        selectedArrow = item;
        k = i;
      }
    }
    ++i;
    co_await NextFrame();
  }
  SlideTo(arrowContentTFM, ScrollOffset(k, n, scrollViewStep));
}

void UIStart::HeroItem_Click(UIHeroItem* item) {
  widget::PlayClick();
  if (!item || !item->Data() || selectedHero.Get() == item) return;
  if (item->Data()->Id == -1) {
    PostHeroDone(item);
    return;
  }
  StartRoutine(ReadForPostHero(item));
}

void UIStart::ArrowItem_Click(UIArrowItem* item) {
  widget::PlayClick();
  if (!item || !item->Data() || selectedArrow.Get() == item) return;
  if (item->Data()->Id == -1) {
    PostArrowDone(item);
    return;
  }
  StartRoutine(ReadForPostArrow(item));
}

Routine UIStart::ReadForPostHero(Handle<UIHeroItem> item) {
  UIHeroItem* hero = item.Get();
  if (!hero || !hero->Data()) co_return;
  if (ui::Button* b = hero->heroBtn.Get()) b->interactable = false;
  if (Owns(hero->Data()->Id)) {
    PostHeroDone(hero);
    co_return;
  }
  if (UserData::Instance().coins >= hero->Data()->Price) {
    if (ui::Button* confirm = confirmBtn.Get()) {
      confirm->onClick.RemoveAllListeners();
      confirm->onClick.AddListener([self = Handle<UIStart>(this), item] {
        if (self) self->StartRoutine(self->ReadyForHeroConfirm(item));
      });
    }
    widget::SetShown(confirmPanel, true);
    widget::SetShown(messagePanel, false);
  } else {
    ShowHeroArrowMessage(kHeroShortage);
  }
  if (ui::Button* b = hero->heroBtn.Get()) b->interactable = true;
}

Routine UIStart::ReadForPostArrow(Handle<UIArrowItem> item) {
  UIArrowItem* arrow = item.Get();
  if (!arrow || !arrow->Data()) co_return;
  if (ui::Button* b = arrow->arrowBtn.Get()) b->interactable = false;
  if (Owns(arrow->Data()->Id)) {
    PostArrowDone(arrow);
    co_return;
  }
  if (UserData::Instance().coins >= arrow->Data()->Price) {
    if (ui::Button* confirm = confirmBtn.Get()) {
      confirm->onClick.RemoveAllListeners();
      confirm->onClick.AddListener([self = Handle<UIStart>(this), item] {
        if (self) self->StartRoutine(self->ReadyForArrowConfirm(item));
      });
    }
    widget::SetShown(confirmPanel, true);
    widget::SetShown(messagePanel, false);
  } else {
    ShowHeroArrowMessage(kArrowShortage);
  }
  if (ui::Button* b = arrow->arrowBtn.Get()) b->interactable = true;
}

Routine UIStart::PostHeroService(Handle<UIHeroItem>) { co_await NextFrame(); }
Routine UIStart::PostArrowService(Handle<UIArrowItem>) { co_await NextFrame(); }

Routine UIStart::ReadyForHeroConfirm(Handle<UIHeroItem> item) {
  widget::PlayClick();
  if (ui::Button* confirm = confirmBtn.Get()) confirm->interactable = false;
  co_await PostHeroService(item);
  if (ui::Button* confirm = confirmBtn.Get(); confirm && confirm->interactable) co_return;
  UIHeroItem* hero = item.Get();
  if (!hero || !hero->Data()) co_return;
  UserData::Instance().coins -= hero->Data()->Price;
  PostHeroDone(hero);
  SetCoins(UserData::Instance().coins);
  if (ui::Button* confirm = confirmBtn.Get()) confirm->interactable = true;
}

Routine UIStart::ReadyForArrowConfirm(Handle<UIArrowItem> item) {
  widget::PlayClick();
  if (ui::Button* confirm = confirmBtn.Get()) confirm->interactable = false;
  co_await PostArrowService(item);
  if (ui::Button* confirm = confirmBtn.Get(); confirm && confirm->interactable) co_return;
  UIArrowItem* arrow = item.Get();
  if (!arrow || !arrow->Data()) co_return;
  UserData::Instance().coins -= arrow->Data()->Price;
  PostArrowDone(arrow);
  SetCoins(UserData::Instance().coins);
  if (ui::Button* confirm = confirmBtn.Get()) confirm->interactable = true;
}

void UIStart::PostHeroDone(UIHeroItem* item) {
  if (UIHeroItem* previous = selectedHero.Get()) previous->SetIsSelected(false);
  selectedHero = item;
  item->SetIsSelected(true);
  if (ui::Button* b = item->heroBtn.Get()) b->interactable = true;
  UserData& user = UserData::Instance();
  const int id = item->Data()->Id;
  if (!Owns(id)) user.items.push_back(id);
  user.heroId = id;
  widget::SetShown(messagePanel, false);
  widget::SetShown(confirmPanel, false);
  user.SaveData();
  if (user.heroId != -1) item->SetIsBuy(true);
}

void UIStart::PostArrowDone(UIArrowItem* item) {
  if (UIArrowItem* previous = selectedArrow.Get()) previous->SetIsSelected(false);
  selectedArrow = item;
  item->SetIsSelected(true);
  if (ui::Button* b = item->arrowBtn.Get()) b->interactable = true;
  UserData& user = UserData::Instance();
  const int id = item->Data()->Id;
  if (!Owns(id)) user.items.push_back(id);
  user.arrowId = id;
  widget::SetShown(messagePanel, false);
  widget::SetShown(confirmPanel, false);
  user.SaveData();
  if (user.arrowId != -1) item->SetHasBuy(true);
}

void UIStart::ShowHeroArrowMessage(const std::string& msg) {
  SDK::GameADprestrain(10);
  widget::SetShown(buyHeroArrowPanel, true);
  if (ui::Text* t = buyHeroArrowText.Get()) t->text = msg;
}

void UIStart::ButtonHeroArrow_Click() {
  widget::SetShown(buyHeroArrowPanel, false);
  widget::PlayClick();
}

void UIStart::ButtonGetGold_Click() { SDK::GameADshowAddGold(10); }

void UIStart::ButtonBuyGold_Click() {
  CloseAllPanel();
  widget::SetShown(buyHeroArrowPanel, false);
  widget::SetShown(menuPanel, true);
  ButtonStore_Click();
}

void UIStart::ButtonBack_Click() {
  widget::PlayClick();
  widget::SetShown(confirmPanel, false);
  widget::SetShown(messagePanel, false);
}

void UIStart::messagePaneladdGold_10() {
  SetCoins(UserData::Instance().coins);
  widget::SetShown(buyHeroArrowPanel, false);
  widget::PlayClick();
}

// ---- store ------------------------------------------------------------------

void UIStart::ButtonStore_Click() {
  widget::SetShown(storePanel, true);
  widget::PlayClick();
  StartRoutine(LoadStoreCo());
}

Routine UIStart::LoadStoreCo() {
  if (bLoadStore) co_return;
  bLoadStore = true;
  Table<StoreRow>* table = TableManager::Instance().StoreTable();
  if (!table) {
    QV_LOG_ERROR("menu: no store table");
    co_return;
  }
  const int n = table->RowCount();
  for (const StoreRow* row : table->GetRows()) {
    // The last row (its id is the row count) is the one-cent offer, listed only with the switch.
    if (!SDK::yifenqian && row->Id == n) continue;
    GameObject* templ = storeItemTemplate_.Get();
    ui::RectTransform* content = storeContentTFM.Get();
    if (!templ || !content) co_return;
    GameObject* copy = Instantiate(templ, content->transform());
    copy->SetActive(true);
    copy->name = "item" + std::to_string(row->Id);
    if (UIStoreItem* item = copy->GetComponent<UIStoreItem>()) {
      item->SetData(row);
      item->Refresh();
      item->onClick = [self = Handle<UIStart>(this)](UIStoreItem* clicked) {
        if (self) self->StoreItem_Click(clicked);
      };
    }
    co_await NextFrame();
  }
}

void UIStart::StoreItem_Click(UIStoreItem* item) {
  if (!item || !item->Data()) return;
  QV_LOG_INFO("StoreItem_Click " << item->Data()->Name);
  widget::PlayClick();
  SDK::Pay(item->Data()->Id, gameObject());
}

void UIStart::BuySuccess() {
  SetCoins(UserData::Instance().coins);
  if (SDK::yifenqian) return;
  // The one-time offer leaves the list after any purchase.
  if (ui::RectTransform* content = storeContentTFM.Get())
    for (Transform* child : content->transform()->children())
      if (child->gameObject()->name == "item5" && !child->gameObject()->IsDestroyPending()) {
        Destroy(child->gameObject());
        break;
      }
}

void UIStart::OrderBack(const std::string& flag) {
  if (flag != "0") {
    ShowMessage(kOrderFailed, {});
    return;
  }
  ShowMessage(kPleaseWait, {});
  StartRoutine(PostStartService());
}

void UIStart::ButtonStoreToMenu_Click() {
  widget::SetShown(storePanel, false);
  widget::PlayClick();
  SDK::GameADshow(2);
}

// ---- first gold gift --------------------------------------------------------

void UIStart::ButtonGoldGift1_Click() {
  QV_LOG_INFO("礼包1");
  SDK::GameADprestrain(1);
  widget::SetShown(goldGift1Panel_, true);
}

void UIStart::ButtonGetGoldGift1Sure_Click() {
  UserData::Instance().coins += 20;
  UserData::Instance().SaveData();
  Gift1Claimed();
}

void UIStart::ButtonGetGoldGift1addGold_Click() { SDK::GameADshowAddGold(8); }

void UIStart::ButtonGetGoldGift1Close_Click() { widget::SetShown(goldGift1Panel_, false); }

void UIStart::addGoldForGift1() {
  UserData::Instance().coins += 40;
  UserData::Instance().SaveData();
  Gift1Claimed();
}

void UIStart::Gift1Claimed() {
  widget::SetShown(goldGift1Panel_, false);
  if (ui::Button* b = goldGift1Btn_.Get()) b->onClick.RemoveAllListeners();
  TotalCoolingTime = 600;
  StartRoutine(startCoolingTime());
}

Routine UIStart::startCoolingTime() {
  while (TotalCoolingTime > 0) {
    co_await Seconds(1.0f);
    --TotalCoolingTime;
    mumite = TotalCoolingTime / 60;
    second = TotalCoolingTime % 60;
    if (ui::Text* label = CoolingTimeText.Get())
      label->text =
          "0" + std::to_string(mumite) + (second < 10 ? ":0" : ":") + std::to_string(second);
    if (TotalCoolingTime == 0) {
      if (ui::Button* b = goldGift1Btn_.Get()) {
        b->onClick.RemoveAllListeners();
        Bind(goldGift1Btn_, &UIStart::ButtonGoldGift1_Click);
      }
      if (ui::Text* label = CoolingTimeText.Get()) label->text = kGiftLabel;
    }
  }
}

}  // namespace qv::game
