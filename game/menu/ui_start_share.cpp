/*
 * Handles the second gold gift, the share reward and the one-time change of nickname for the menu.
 * A successful share starts a routine that first asks the server for the share count and requests
 * coins only if that allows it; ShareTimes carries the answer from one request to the next. A new
 * nickname passes from the input panel to a confirm panel through pendingNickName_, and only the
 * confirmed text is posted. Coins and the nickname flag are saved to the profile as soon as they
 * change. AwakeShare wires the buttons, and RegisterOnlineMessages makes the same methods callable
 * by name.
 */
#include "game/data/language.h"
#include "game/menu/ui_start.h"

// The second gold gift, the share reward and the one-time nickname change.

#include <algorithm>
#include <utility>

#include "engine/core/color.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/net/web_request.h"
#include "engine/ui/utf8.h"
#include "game/data/user_data.h"
#include "game/menu/game_client.h"
#include "game/net/login_data.h"
#include "game/platform/platform_plugins.h"
#include "game/platform/sdk.h"
#include "game/widgets/widget_util.h"

namespace qv::game {
namespace {

constexpr const char* kShareTitle = "魔性小游戏再度来袭，欢迎来战！";
constexpr const char* kShareText = "和我一起来玩游戏吧!";
constexpr int kWeChatMoments = 23;
constexpr int kContentImage = 2;
constexpr const char* kShareFailed = "<color=red>分享失败</color>";
constexpr const char* kWait = "<color=#FF8C00>请稍候......</color>";
constexpr const char* kShareLimit = "<color=red>已达今日分享上限，无法继续获得金币</color>";

constexpr const char* kCountNoAnswer = "<color=red>请求失败，服务器无响应。</color>。";
constexpr const char* kCountNetwork = "<color=red>请求失败,请检查你的网络。</color>";
constexpr const char* kCountServer = "<color=red>服务器连接异常，请求失败</color>。";
constexpr const char* kRewardNoAnswer = "<color=red>请求分享失败，服务器无响应。</color>。";
constexpr const char* kRewardNetwork = "<color=red>请求分享失败,请检查你的网络。</color>";
constexpr const char* kRewardServer = "<color=red>服务器连接异常，请求分享失败</color>。";

constexpr const char* kOnlyOnce = "<color=red>昵称只能修改一次的哦</color>";
constexpr const char* kRenameNetwork = "<color=red>请求失败,请检查你的网络。</color>";
constexpr const char* kRenameRefused = "<color=red>昵称修改失败</color>";
constexpr const char* kRenameRefusedWhy = "<color=red>昵称修改失败：</color>";
constexpr const char* kRenameDone = "<color=#FF8C00>昵称修改成功！</color>";
constexpr const char* kRenameFull = "（已达字数上限）";

constexpr int kGift2Coins = 20;

}  // namespace

// ---- second gold gift ---------------------------------------------------------

void UIStart::ButtonGoldGift2_Click() {
  QV_LOG_INFO("礼包2");
  SDK::GameADprestrain(1);
  widget::SetShown(goldGift2Panel_, true);
}

// Credits nothing here: the 20 coins are added in addGoldForGift2, which is registered as a
// message of its own.
void UIStart::ButtonGetGoldGift2Sure_Click() { SDK::GameADshowAddGold(9); }

void UIStart::ButtonGetGoldGift2Close_Click() { widget::SetShown(goldGift2Panel_, false); }

void UIStart::addGoldForGift2() {
  UserData::Instance().coins += kGift2Coins;
  UserData::Instance().SaveData();
  SetCoins(UserData::Instance().coins);
  widget::SetShown(goldGift2Panel_, false);
}

// ---- share --------------------------------------------------------------------

void UIStart::ButtonShare_Click() {
  IPlugins* plugins = PlatformPlugins::Instance().Plugins();
  if (!plugins) {
    ShowMessage(kShareFailed, {});
    return;
  }
  plugins->SDKShare(Language::Tr(kShareTitle), Language::Tr(kShareText), LoginData::GetInstance().userID,
                    platform(kWeChatMoments), kContentImage,
                    [me = Handle<UIStart>(this)](PayResult result) {
                      // The result may come after the menu is gone, so the menu is reached through
                      // a handle and the result is dropped if it no longer resolves.
                      UIStart* self = me.Get();
                      if (!self) return;
                      if (result != PayResult::Success)
                        self->ShowMessage(kShareFailed, {});
                      else
                        self->StartRoutine(self->ReadyForShareCoin(kWeChatMoments));
                    });
}

// ShareTimes is the answer slot of PostShareTimesService: 1 means the day's limit is reached, 0
// that a reward is still due. After any other value nothing more happens here, as the request
// routine has already shown its own message.
Routine UIStart::ReadyForShareCoin(int shareType) {
  ShowMessage(kWait, {});
  co_await PostShareTimesService(shareType);
  if (ShareTimes == 1) {
    ShowMessage(kShareLimit, {});
    ShareTimes = -1;
  } else if (ShareTimes == 0) {
    // Emptied before the reward is requested, so that a later share whose count request fails
    // cannot act on this answer.
    ShareTimes = -1;
    co_await PostShareService(shareType);
  }
}

// Returns its result through ShareTimes, written only when the reply is a success with a readable
// "isexist". Every other way out shows a message and leaves ShareTimes as it was.
Routine UIStart::PostShareTimesService(int shareType) {
  WebRequest::Form form = GameClient::AuthForm();
  form.emplace_back("sharetype", std::to_string(shareType));
  GameClient::Watch watch;
  watch.Arm([me = Handle<UIStart>(this)] {
    if (me) me->ShowMessage(kCountNoAnswer, {});
  });
  auto request = WebRequest::Post(ShareTimesURL, std::move(form));
  request->Send();
  co_await request;
  watch.Disarm();
  // The watch has already told the player that no answer came; a late reply must not put a second
  // message over it or set ShareTimes.
  if (watch.TimedOut()) co_return;
  GameClient::Reply reply = GameClient::ReadServiceReply(*request);
  auto show = [this](const std::string& m) { ShowMessage(m, {}); };
  if (GameClient::Failed(reply, "daily share count", kCountNetwork, kCountServer, show)) co_return;
  if (reply.kind == GameClient::Reply::Kind::Success) {
    if (auto exists = GameClient::ReadInt(reply.body, "isexist", reply.text)) {
      ShareTimes = *exists;
      co_return;
    }
  }
  // Reached by a reply that is no success, and by a success without a usable number; reply.text
  // holds what there is to say in both cases.
  ShowMessage(GameClient::PlainText(reply.text), {});
}

// Runs only after a count of 0. The amount is the server's "coincount", not a constant of the
// game, and without a readable one no coins are added.
Routine UIStart::PostShareService(int shareType) {
  WebRequest::Form form = GameClient::AuthForm();
  form.emplace_back("sharetype", std::to_string(shareType));
  GameClient::Watch watch;
  watch.Arm([me = Handle<UIStart>(this)] {
    if (me) me->ShowMessage(kRewardNoAnswer, {});
  });
  auto request = WebRequest::Post(ShareURL, std::move(form));
  request->Send();
  co_await request;
  watch.Disarm();
  if (watch.TimedOut()) co_return;
  GameClient::Reply reply = GameClient::ReadServiceReply(*request);
  auto show = [this](const std::string& m) { ShowMessage(m, {}); };
  if (GameClient::Failed(reply, "share reward", kRewardNetwork, kRewardServer, show)) co_return;
  if (reply.kind == GameClient::Reply::Kind::Success) {
    if (auto coins = GameClient::ReadInt(reply.body, "coincount", reply.text)) {
      UserData& user = UserData::Instance();
      user.coins += *coins;
      // Saved at once: coins held only in memory are lost to the next reward's reload
      // or a closed game.
      user.SaveData();
      SetCoins(user.coins);
      ShowMessage("<color=#FF8C00>分享成功,获得" + std::to_string(*coins) + "金币</color>", {});
      co_return;
    }
  }
  ShowMessage(GameClient::PlainText(reply.text), {});
}

// ---- nickname -----------------------------------------------------------------

void UIStart::ChangeNickName() {
  // The flag is set to 1 once a rename has succeeded, so a refused or failed attempt leaves the
  // change available.
  if (UserData::Instance().nicknameChange == 1) {
    ShowMessage(kOnlyOnce, {});
    return;
  }
  // Clearing the field this way does not raise onValueChanged, so the counter has to be refreshed
  // by hand on the next line.
  if (ui::InputField* input = m_nickNameIF.Get()) input->SetTextWithoutNotify("");
  ShowNickNameCount();
  widget::SetShown(m_NickNamePanel, true);
}

void UIStart::ShowNickNameCount() {
  ui::Text* count = nickNameCount_.Get();
  ui::InputField* input = m_nickNameIF.Get();
  if (!count || !input) return;
  const size_t used = ui::Utf8::Length(input->text());
  // A negative limit is raised to 0 before the cast, which would otherwise turn it into a huge
  // number. A limit of 0 never counts as full: with a limit of 8, eight used gives a red "8/8"
  // with the notice, while with 0 the text stays in the normal colour.
  const size_t limit = size_t(std::max(input->characterLimit, 0));
  const bool full = limit > 0 && used >= limit;
  count->text = std::to_string(used) + "/" + std::to_string(limit) + (full ? kRenameFull : "");
  count->color = full ? Color::Red() : Color(0.49f, 0.44f, 0.38f, 1.0f);
}

// First half of the rename: keeps the typed name in pendingNickName_ and asks for confirmation. An
// empty name does nothing, and without a confirm panel the name goes straight to ConfirmNickName.
void UIStart::ChangeN() {
  ui::InputField* input = m_nickNameIF.Get();
  std::string name = input ? input->text() : std::string();
  if (name.empty()) return;
  pendingNickName_ = name;
  if (!nickNameConfirmPanel_) {
    ConfirmNickName();
    return;
  }
  if (Transform* t = nickNameConfirmPanel_->transform()->Find("Text"))
    if (auto* label = t->gameObject()->GetComponent<ui::Text>()) {
      // The player's own typing: shown as typed, never as markup.
      label->supportRichText = false;
      label->text = "昵称只能修改一次，\n确定改为“" + name + "”吗？";
    }
  // In its place, not over it: "think again" brings it back as it was.
  widget::SetShown(m_NickNamePanel, false);
  widget::SetShown(nickNameConfirmPanel_, true);
}

void UIStart::ConfirmNickName() {
  widget::SetShown(nickNameConfirmPanel_, false);
  widget::SetShown(m_NickNamePanel, false);
  if (pendingNickName_.empty()) return;
  // The exchange empties pendingNickName_ as the name is handed over, so a second click finds it
  // empty and posts nothing.
  StartRoutine(PostNickNameToService(std::exchange(pendingNickName_, std::string())));
}

void UIStart::CloseNickNameConfirm() {
  // The refused name is forgotten, so that it cannot be sent later; the input field keeps its text
  // for another edit.
  pendingNickName_.clear();
  widget::SetShown(nickNameConfirmPanel_, false);
  widget::SetShown(m_NickNamePanel, true);
}

void UIStart::CloseNickName() { widget::SetShown(m_NickNamePanel, false); }

// The name is taken by value because the routine still needs it after the wait, when the caller's
// string may be gone.
Routine UIStart::PostNickNameToService(std::string name) {
  UIDLogin = Prefs::GetString("UID", "");
  GameClient::Watch watch;
  watch.Arm();
  WebRequest::Form form{{"clientId", UIDLogin}, {"nickname", name}};
  GameClient::AddLanguage(form);
  auto request = WebRequest::Post(GameClient::ApiUrl("/game-api/api/user/rename"), std::move(form));
  request->Send();
  co_await request;
  watch.Disarm();
  GameClient::Reply reply = GameClient::ReadApiReply(*request);
  if (reply.kind == GameClient::Reply::Kind::TransportError) {
    QV_LOG_WARN("rename: " << reply.text);
    ShowMessage(kRenameNetwork, {});
    co_return;
  }
  std::optional<std::string> msg;
  if (reply.kind != GameClient::Reply::Kind::ReadError)
    msg = GameClient::ReadText(reply.body, "msg", reply.text);
  // No readable "msg", or a reply that could not be read at all: the reply's own text is shown and
  // the profile stays untouched.
  if (!msg) {
    ShowMessage(GameClient::PlainText(reply.text), {});
    co_return;
  }
  // Both the reply's kind and the literal "success" are required; a success with another text is
  // shown as a refusal and does not use up the one change.
  if (reply.kind == GameClient::Reply::Kind::Success && *msg == "success") {
    Prefs::SetString("NICKNAME", name);
    UserData::Instance().nicknameChange = 1;
    UserData::Instance().SaveData();
    ShowNickName();
    ShowMessage(kRenameDone, {});
  } else if (msg->empty()) {
    ShowMessage(kRenameRefused, {});
  } else {
    ShowMessage(kRenameRefusedWhy + GameClient::PlainText(*msg), {});
  }
}

// Uses m_nickNameIF and m_nickName as they stand, so both must be set before this runs; otherwise
// the counter does not follow the typing and the label keeps its markup setting.
void UIStart::AwakeShare() {
  BindUnder("MenuPanel/ButtonShare", &UIStart::ButtonShare_Click);
  BindUnder("MenuPanel/leftMiddle/GoldGift2/ButtonGoldGift2", &UIStart::ButtonGoldGift2_Click);
  BindUnder("GetGoldGift2Panel/Close", &UIStart::ButtonGetGoldGift2Close_Click);
  BindUnder("GetGoldGift2Panel/Sure", &UIStart::ButtonGetGoldGift2Sure_Click);
  BindUnder("NickNamePanel/Change", &UIStart::ChangeN);
  BindUnder("NickNamePanel/Close", &UIStart::CloseNickName);
  BindUnder("NickNameConfirmPanel/Confirm", &UIStart::ConfirmNickName);
  BindUnder("NickNameConfirmPanel/Back", &UIStart::CloseNickNameConfirm);
  nickNameConfirmPanel_ = Child("NickNameConfirmPanel");
  nickNameCount_ = Control<ui::Text>("NickNamePanel/Count");
  if (ui::InputField* input = m_nickNameIF.Get())
    input->onValueChanged.AddListener([self = Handle<UIStart>(this)](const std::string&) {
      if (self) self->ShowNickNameCount();
    });
  // The stored nickname came from the server: shown as written, never as markup.
  if (ui::Text* label = m_nickName.Get()) label->supportRichText = false;
}

void UIStart::RegisterOnlineMessages(MessageTable<UIStart>& m) {
  m.Add("ButtonRank_Click", &UIStart::ButtonRank_Click);
  m.Add("ButtonShare_Click", &UIStart::ButtonShare_Click);
  m.Add("ButtonGoldGift2_Click", &UIStart::ButtonGoldGift2_Click);
  m.Add("ButtonGetGoldGift2Sure_Click", &UIStart::ButtonGetGoldGift2Sure_Click);
  m.Add("ButtonGetGoldGift2Close_Click", &UIStart::ButtonGetGoldGift2Close_Click);
  m.Add("addGoldForGift2", &UIStart::addGoldForGift2);
  m.Add("ChangeNickName", &UIStart::ChangeNickName);
  m.Add("ChangeN", &UIStart::ChangeN);
  m.Add("CloseNickName", &UIStart::CloseNickName);
  m.Add("ConfirmNickName", &UIStart::ConfirmNickName);
  m.Add("CloseNickNameConfirm", &UIStart::CloseNickNameConfirm);
}

}  // namespace qv::game
