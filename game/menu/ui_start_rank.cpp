/*
 * Fetches the endless and the PVP ranking and shows them as two pages of one panel. A click starts
 * two independent routines; each sends its request under a watch, replaces its own pair of lists
 * in UserData once the answer has been read, waits a frame and then fills its page one row per
 * frame. The endless chain also closes the other panels, opens the ranking panel and switches the
 * rank button off and on, while the PVP chain ends by selecting the endless tab. Both compare
 * entries with the nickname member, which the endless chain loads from Prefs.
 */
#include "game/menu/ui_start.h"

// The rankings: both lists fetched in one click, the profile's rank lists replaced, the
// panel with its two pages, the own row found by the stored nickname, and the tabs.


#include "engine/core/game_object.h"
#include "engine/core/instantiate.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/transform.h"
#include "engine/core/tween.h"
#include "engine/net/web_request.h"
#include "engine/ui/image.h"
#include "game/data/user_data.h"
#include "game/menu/game_client.h"
#include "game/widgets/ui_pvp_rank_item.h"
#include "game/widgets/ui_rank_item.h"
#include "game/widgets/widget_util.h"

namespace qv::game {
namespace {

constexpr const char* kRankNoAnswer = "<color=red>请求排行榜失败，服务器无响应。</color>。";
constexpr const char* kRankNetwork = "<color=red>请求排行榜失败,请检查你的网络。</color>";
constexpr const char* kRankServer = "<color=red>服务器连接异常，请求排行榜失败</color>。";
constexpr const char* kMe = "我";
// Stands in the rank field when the stored nickname was not found in the fetched list.
constexpr const char* kNotRanked = "30+";
constexpr const char* kOddRowBg = "RankPanel/RankListBg";

void SetText(const Handle<ui::Text>& label, const std::string& text) {
  if (ui::Text* t = label.Get()) t->text = text;
}

// The list's rows for `count` records: child 0 is the hidden template; rows past the
// records, left from a longer earlier list, are hidden.
void HideSurplusRows(ui::RectTransform* content, size_t count) {
  // Record i sits in child i + 1, so children 1 to count stay. With 10 records and 31 children,
  // children 11 to 30 are hidden; they are not destroyed, so RowAt can hand them out again.
  Transform* t = content->transform();
  for (int i = int(count) + 1; i < t->childCount(); ++i)
    t->GetChild(i)->gameObject()->SetActive(false);
}

// Gives an existing row when there is one, else a new copy of the template. With the template and
// 3 rows, i = 2 returns child 3 and i = 3 makes a copy. The caller has to activate the row,
// because a reused one may have been hidden by HideSurplusRows.
GameObject* RowAt(ui::RectTransform* content, int i) {
  Transform* t = content->transform();
  int reusable = t->childCount() - 1;
  if (i < reusable) return t->GetChild(i + 1)->gameObject();
  // Without children there is no template to copy; the loaders stop when they get null.
  if (t->childCount() == 0) return nullptr;
  return Instantiate(t->GetChild(0)->gameObject(), t);
}

// Back to the top of the list.
void ScrollToTop(const Handle<ui::RectTransform>& content) {
  ui::RectTransform* rt = content.Get();
  if (!rt) return;
  // The tween runs on after this call returns, so both lambdas hold the handle and test it at each
  // step instead of keeping rt. x is read again at each write, so only y is driven.
  Tween::To([content] { return content ? content->anchoredPosition().y : 0.0f; },
            [content](float y) {
              if (content)
                content->SetAnchoredPosition(glm::vec2(content->anchoredPosition().x, y));
            },
            1.0f, 1.0f)
      .SetTarget(rt->gameObject());
}

// Names from the server render no markup.
void ShowPlain(const Handle<ui::Text>& label) {
  if (ui::Text* t = label.Get()) t->supportRichText = false;
}

}  // namespace

std::string UIStart::WinRateText(int count, int victory) {
  return UserData::WinRateText(count, victory);
}

void UIStart::ButtonRank_Click() {
  widget::PlayClick();
  StartRoutine(PostRankService());
  StartRoutine(PostPVPRankService());
}

// Common exit of both requests for a timeout or a failed reply. It brings the menu back and makes
// the rank button clickable again, so the player can retry. If both requests fail, it runs once
// for each.
void UIStart::RankFailed(const std::string& message) {
  ShowMessage(message, {});
  widget::SetShown(menuPanel, true);
  if (ui::Button* b = rankBtn.Get()) b->interactable = true;
}

Routine UIStart::PostRankService() {
  nickname = Prefs::GetString("NICKNAME", "");
  UIDLogin = GameClient::RankAccountId();
  GameClient::Watch watch;
  // The callback holds a handle because the menu may be gone by the time the watch fires.
  watch.Arm([me = Handle<UIStart>(this)] {
    if (me) me->RankFailed(kRankNoAnswer);
  });
  auto request =
      WebRequest::Get(GameClient::ApiUrl("/game-api/api/rank/score/" + UIDLogin + "/30"));
  request->Send();
  co_await request;
  watch.Disarm();
  // The callback above reports the timeout, so an answer that arrives afterwards is dropped
  // without touching the lists.
  if (watch.TimedOut()) co_return;

  GameClient::Reply reply = GameClient::ReadApiReply(*request);
  if (GameClient::Failed(reply, "endless ranking", kRankNetwork, kRankServer,
                         [this](const std::string& m) { RankFailed(m); }))
    co_return;
  // Stays empty both for a reply that is not a success and for a body that cannot be read; either
  // way reply.text is what the player sees.
  std::optional<GameClient::UserScoreRankRespone> ranking;
  if (reply.kind == GameClient::Reply::Kind::Success)
    ranking = GameClient::ReadScoreRanking(reply.body, reply.text);
  if (!ranking) {
    ShowMessage(GameClient::PlainText(reply.text) + "==1", {});
    co_return;
  }

  UserData& user = UserData::Instance();
  // Cleared only now, after the answer has been read, so a failed request leaves the earlier lists
  // as they were.
  user.rankList.clear();
  user.myRankList.clear();
  for (size_t i = 0; i < ranking->rankList.size(); ++i) {
    const GameClient::RankScoreVo& entry = ranking->rankList[i];
    RankData record;
    // Only the first entry with the stored nickname counts as the player's, so myRankList holds at
    // most one record. Its rank remains the place in the server's list: entry 2 gets rank 3
    // whatever the local best is.
    if (entry.nickname == nickname && user.myRankList.empty()) {
      // The player's own row shows the local best, not the server's.
      record.SetValue(int(i), int(i) + 1, user.bestScore, entry.nickname);
      user.myRankList.push_back(record);
    } else {
      record.SetValue(int(i), int(i) + 1, entry.score, entry.nickname);
    }
    user.rankList.push_back(record);
  }
  CloseAllPanel();
  widget::PlayClick();
  // Blocks a second click until ReadyForRank switches the button on again a frame later.
  if (ui::Button* b = rankBtn.Get()) b->interactable = false;
  StartRoutine(ReadyForRank());
}

// Runs beside PostRankService with the same timeout and failure handling, but leaves panels and
// the button alone when it succeeds.
Routine UIStart::PostPVPRankService() {
  UIDLogin = GameClient::RankAccountId();
  GameClient::Watch watch;
  watch.Arm([me = Handle<UIStart>(this)] {
    if (me) me->RankFailed(kRankNoAnswer);
  });
  auto request = WebRequest::Get(GameClient::ApiUrl("/game-api/api/rank/pk/" + UIDLogin + "/30"));
  request->Send();
  co_await request;
  watch.Disarm();
  if (watch.TimedOut()) co_return;

  GameClient::Reply reply = GameClient::ReadApiReply(*request);
  if (GameClient::Failed(reply, "PVP ranking", kRankNetwork, kRankServer,
                         [this](const std::string& m) { RankFailed(m); }))
    co_return;
  std::optional<GameClient::UserPkRankRespone> ranking;
  if (reply.kind == GameClient::Reply::Kind::Success)
    ranking = GameClient::ReadPkRanking(reply.body, reply.text);
  if (!ranking) {
    ShowMessage(GameClient::PlainText(reply.text) + "==1", {});
    co_return;
  }

  UserData& user = UserData::Instance();
  user.PVPrankList.clear();
  user.myPVPRankList.clear();
  for (size_t i = 0; i < ranking->rankList.size(); ++i) {
    const GameClient::RankPkVo& entry = ranking->rankList[i];
    PVPRankData record;
    // The win rate is the server's own value with a percent sign added, so "75" becomes "75%".
    // Unlike the endless list, the player's record keeps the server's numbers.
    record.SetValue(int(i), int(i) + 1, entry.pkCount, entry.pkVictory, entry.pkWin + "%",
                    entry.nickname);
    if (entry.nickname == nickname && user.myPVPRankList.empty())
      user.myPVPRankList.push_back(record);
    user.PVPrankList.push_back(record);
  }
  StartRoutine(ReadyForPVPRank());
}

// Opens the panel before the rows exist; LoadRankCo then fills it while it is visible.
Routine UIStart::ReadyForRank() {
  co_await NextFrame();
  CloseAllPanel();
  if (ui::Button* b = rankBtn.Get()) b->interactable = true;
  widget::SetShown(rankPanel, true);
  StartRoutine(LoadRankCo());
}

Routine UIStart::ReadyForPVPRank() {
  co_await NextFrame();
  StartRoutine(LoadRankPVPCo());
}

// Fills the endless page from the copied list, then the player's own line below it. Surplus rows
// are hidden first, so a shorter list never shows old entries at its end.
Routine UIStart::LoadRankCo() {
  // A copy: a later click replaces the profile's lists while this one fills.
  const std::vector<RankData> records = UserData::Instance().rankList;
  if (ui::RectTransform* content = endlessRankContentTFM.Get())
    HideSurplusRows(content, records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    // Looked up again for each row, because the panel can disappear during the frame waited at the
    // end of the loop.
    ui::RectTransform* content = endlessRankContentTFM.Get();
    GameObject* row = content ? RowAt(content, int(i)) : nullptr;
    if (!row) co_return;
    row->SetActive(true);
    if (auto* item = row->GetComponent<UIRankItem>()) {
      // Only odd rows get the other background. Row i is the same child on each load, so the
      // stripes stay right when rows are reused.
      if (i % 2 == 1)
        if (ui::Image* bg = item->Bg.Get()) bg->sprite = widget::LoadSprite(kOddRowBg);
      item->SetData(records[i]);
      item->Refresh();
    }
    co_await NextFrame();
  }
  // The own line comes from the profile as it is now, not from the copy. Without a ranked record
  // it falls back to the local best score.
  const UserData& user = UserData::Instance();
  if (user.myRankList.empty()) {
    SetText(endlessMyRankId, kMe);
    SetText(endlessMyRankScore, std::to_string(user.bestScore));
    SetText(endlessMyRankCount, kNotRanked);
  } else {
    const RankData& mine = user.myRankList[0];
    SetText(endlessMyRankId, mine.nickname);
    SetText(endlessMyRankScore, std::to_string(mine.score));
    SetText(endlessMyRankCount, std::to_string(mine.rank));
  }
  ScrollToTop(endlessRankContentTFM);
}

// The PVP counterpart of LoadRankCo, again working on a copy because of the frames waited between
// rows. An unranked player's line is built from the local fight and victory counts.
Routine UIStart::LoadRankPVPCo() {
  const std::vector<PVPRankData> records = UserData::Instance().PVPrankList;
  if (ui::RectTransform* content = PVPRankContentTFM.Get())
    HideSurplusRows(content, records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    ui::RectTransform* content = PVPRankContentTFM.Get();
    GameObject* row = content ? RowAt(content, int(i)) : nullptr;
    if (!row) co_return;
    row->SetActive(true);
    if (auto* item = row->GetComponent<UIPVPRankItem>()) {
      if (i % 2 == 1)
        if (ui::Image* bg = item->PVPBg.Get()) bg->sprite = widget::LoadSprite(kOddRowBg);
      item->SetPVPData(records[i]);
      item->Refresh();
    }
    co_await NextFrame();
  }
  const UserData& user = UserData::Instance();
  if (user.myPVPRankList.empty()) {
    SetText(PVPMyRankId, kMe);
    SetText(PVPMyRankFightNum, std::to_string(user.pvpCount));
    SetText(PVPMyRankVictoryNum, std::to_string(user.pvpVictory));
    SetText(PVPMyRankWinRate, WinRateText(user.pvpCount, user.pvpVictory));
    SetText(PVPMyRankCount, kNotRanked);
  } else {
    const PVPRankData& mine = user.myPVPRankList[0];
    SetText(PVPMyRankId, mine.PVPnickname);
    SetText(PVPMyRankFightNum, std::to_string(mine.fightNum));
    SetText(PVPMyRankVictoryNum, std::to_string(mine.victoryNum));
    SetText(PVPMyRankWinRate, mine.winRate);
    SetText(PVPMyRankCount, std::to_string(mine.PVPrank));
  }
  ScrollToTop(PVPRankContentTFM);
  // Puts the panel on its endless page once the PVP rows are in place.
  ShowRankPage(true);
}

// One flag drives both pages and both tab pictures, so exactly one page is meant to show: the
// chosen tab takes its "down" sprite and the other its "up" sprite. A missing button or image
// skips just that picture.
void UIStart::ShowRankPage(bool endless) {
  widget::SetShown(rankpanelRankEndless, endless);
  widget::SetShown(rankpanelRankPVP, !endless);
  if (ui::Button* b = endlessBtn.Get())
    if (auto* image = b->GetComponent<ui::Image>())
      image->sprite =
          widget::LoadSprite(endless ? "RankPanel/Endless_down" : "RankPanel/Endless_up");
  if (ui::Button* b = PVPBtn.Get())
    if (auto* image = b->GetComponent<ui::Image>())
      image->sprite =
          widget::LoadSprite(endless ? "RankPanel/PVPTitle_up" : "RankPanel/PVPTitle_down");
}

Routine UIStart::ChangeRankEndless() {
  widget::PlayClick();
  ShowRankPage(true);
  // Makes the function a coroutine, as StartRoutine in the tab listener takes a Routine.
  co_return;
}

Routine UIStart::ChangeRankPVP() {
  widget::PlayClick();
  ShowRankPage(false);
  co_return;
}

// Connects the three buttons through handles, so a click after the menu is gone does nothing.
void UIStart::AwakeRank() {
  if (ui::Button* b = rankBtn.Get())
    b->onClick.AddListener([me = Handle<UIStart>(this)] {
      if (me) me->ButtonRank_Click();
    });
  if (ui::Button* b = endlessBtn.Get())
    b->onClick.AddListener([me = Handle<UIStart>(this)] {
      if (!me) return;
      widget::PlayClick();
      me->StartRoutine(me->ChangeRankEndless());
    });
  if (ui::Button* b = PVPBtn.Get())
    b->onClick.AddListener([me = Handle<UIStart>(this)] {
      if (!me) return;
      widget::PlayClick();
      me->StartRoutine(me->ChangeRankPVP());
    });
  for (const Handle<ui::Text>& label : {endlessMyRankId, PVPMyRankId}) ShowPlain(label);
  // Set on the templates, since RowAt makes new rows by copying them. This has to happen before
  // the first list is filled.
  for (const char* templ : {"RankPanel/EndlessRank/Scroll View/Viewport/Content/ImageContent",
                            "RankPanel/PVPRank/Scroll View/Viewport/Content/ImageContent"})
    if (GameObject* row = widget::FindChild(this, templ))
      for (ui::Text* text : row->GetComponentsInChildren<ui::Text>(true))
        text->supportRichText = false;
}

}  // namespace qv::game
