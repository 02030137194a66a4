/*
 * Keeps the week's sign-in count in Prefs and pays the rewards. Start loads the count and the last
 * date, clears both when that date lies in another week, and calls Refresh, which draws the signed
 * days and wires the next toggle. That toggle leads to OnSignClick, which stores the new count and
 * date and then has UserGift pay for day signNum. SDKchangeShowAddcoins runs UserGift again with
 * signNum unchanged, so it repeats the same day.
 */
#include "game/widgets/sign_view.h"

#include <algorithm>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/registry.h"
#include "engine/core/transform.h"
#include "game/data/audio_manager.h"
#include "game/data/user_data.h"
#include "game/menu/ui_start.h"
#include "game/platform/sdk.h"
#include "game/widgets/widget_util.h"

namespace qv::game {
namespace {

constexpr const char* kMarkChildren[] = {"Checkmark/line", "Checkmark/Image", "Checkmark/Text"};

bool Owns(int id) {
  const auto& items = UserData::Instance().items;
  return std::find(items.begin(), items.end(), id) != items.end();
}

// The day's item, or its coins when the item is owned already.
void ItemOrCoins(int item, int coins) {
  // Ownership is checked afresh on each call: a first claim on day 2 adds item 1, and the doubled
  // claim then finds it owned and pays 30 coins instead.
  UserData& user = UserData::Instance();
  if (Owns(item))
    user.coins += coins;
  else
    user.items.push_back(item);
}

}  // namespace

QV_REGISTER_COMPONENT(SignView)

void SignView::RegisterMessages(MessageTable<SignView>& m) {
  m.Add("addGold", &SignView::addGold);
  m.Add("CloseSign", &SignView::CloseSign);
  m.Add("SDKchangeShowAddcoins", &SignView::SDKchangeShowAddcoins);
  m.Add("OnSignClick", &SignView::OnSignClick);
}

void SignView::Reflect(Reflector& r) {
  r.Field("toggles", toggles);
  r.Field("awardImage", awardImage);
  r.Field("signDoubleAddGold", signDoubleAddGold);
  r.Field("signSound", signSound);
}

LocalDateTime SignView::MinDate() { return *LocalDateTime::Make(1, 1, 1); }

LocalDateTime SignView::Monday(const LocalDateTime& day) {
  LocalDateTime d = day.Date();
  // dayOfWeek counts from Sunday = 0, so Sunday goes back 6 days, Monday (1) none and Wednesday
  // (3) two.
  int back = d.dayOfWeek == 0 ? 6 : d.dayOfWeek - 1;
  return d.AddDays(-back);
}

void SignView::Start() {
  today = Clock::Now().Date();
  signNum = Prefs::GetInt(kSignNumKey, 0);
  std::string stored = Prefs::GetString(kSignDataKey, MinDate().ToIsoString());
  if (auto parsed = LocalDateTime::Parse(stored)) {
    signData = *parsed;
  } else {
    QV_LOG_WARN("SignData '" << stored << "' is not a date; no sign-in counted");
    signData = MinDate();
  }
  // Two dates share a week exactly when their Mondays are equal. A missing or unreadable date has
  // become MinDate, so a count left without its date is cleared here too.
  if (!Monday(today).SameDay(Monday(signData))) {
    Prefs::DeleteKey(kSignNumKey);
    Prefs::DeleteKey(kSignDataKey);
    signNum = 0;
    signData = MinDate();
  }
  Refresh();
}

void SignView::ShowMark(int index, bool shown) {
  // The index is not checked against the list here; callers keep it within toggles.
  ui::Toggle* toggle = toggles[size_t(index)].Get();
  if (!toggle) return;
  for (const char* path : kMarkChildren)
    if (Transform* t = toggle->transform()->Find(path)) t->gameObject()->SetActive(shown);
}

void SignView::Refresh() {
  const int count = int(toggles.size());
  // Resizing keeps the flags already set, so a toggle wired by an earlier Refresh does not get a
  // second listener.
  wired_.resize(size_t(count), false);
  if (!signData.SameDay(today)) {
    // Includes the next day to sign: with signNum 2 the marks of days 1 to 3 are cleared, and the
    // loop over signed days below puts those of 1 and 2 back. The two loops must keep this order.
    for (int i = 0; i <= signNum && i < count; ++i) {
      if (ui::Toggle* toggle = toggles[size_t(i)].Get()) toggle->gameObject()->SetActive(true);
      ShowMark(i, false);
    }
    // The next day to sign listens; one listener however often the view refreshes.
    if (signNum < count && !wired_[size_t(signNum)]) {
      if (ui::Toggle* next = toggles[size_t(signNum)].Get()) {
        next->onValueChanged.AddListener([self = Handle<SignView>(this)](bool) {
          if (self) self->OnSignClick();
        });
        wired_[size_t(signNum)] = true;
      }
    }
  }
  for (int i = 0; i < signNum && i < count; ++i) {
    ui::Toggle* toggle = toggles[size_t(i)].Get();
    if (!toggle) continue;
    toggle->gameObject()->SetActive(true);
    ShowMark(i, true);
    // This toggle may still carry the OnSignClick listener from when it was the next day, so its
    // state is set without raising the event.
    toggle->SetIsOnWithoutNotify(true);
    toggle->SetEnabled(false);
  }
  struct OwnedPicture {
    int day;
    int item;
    const char* sprite;
  };
  // Day, item and picture; the day and item pairs repeat those in UserGift and have to change
  // together with them.
  static constexpr OwnedPicture kOwned[] = {{2, 1, "SignViewPanel/signGiftGold30"},
                                            {4, 2, "SignViewPanel/signGiftGold50"},
                                            {7, 8, "SignViewPanel/signGiftGold200"}};
  for (const OwnedPicture& p : kOwned) {
    if (!Owns(p.item) || size_t(p.day) > awardImage.size()) continue;
    if (ui::Image* image = awardImage[size_t(p.day - 1)].Get())
      image->sprite = widget::LoadSprite(p.sprite);
  }
}

void SignView::OnSignClick() {
  if (signData.SameDay(today)) return;
  ++signNum;
  QV_LOG_INFO("signNum " << signNum);
  // Set before Refresh, which then sees today as signed and wires no further toggle. The raised
  // signNum must likewise be in place before UserGift, which picks the reward by it.
  signData = today;
  Prefs::SetString(kSignDataKey, signData.ToIsoString());
  Prefs::SetInt(kSignNumKey, signNum);
  Refresh();
  UserGift();
  widget::SetShown(signDoubleAddGold, true);
  if (AudioManager* audio = AudioManager::Instance()) audio->PlaySound(signSound);
}

void SignView::UserGift() {
  UserData& user = UserData::Instance();
  switch (signNum) {
    case 1: user.coins += 20; break;
    case 2: ItemOrCoins(1, 30); break;
    case 3: user.coins += 40; break;
    case 4: ItemOrCoins(2, 50); break;
    case 5: user.coins += 60; break;
    case 6: user.coins += 100; break;
    case 7: ItemOrCoins(8, 120); break;
    // A count outside 1 to 7 pays nothing and leaves before the save and the menu update.
    default: return;
  }
  user.SaveData();
  // The coin counters above the view show the new balance at once.
  if (UIStart* menu = UIStart::Instance()) menu->SetCoins(user.coins);
}

void SignView::addGold() { SDK::GameADshowAddGold(9); }

void SignView::SDKchangeShowAddcoins() {
  QV_LOG_INFO("SDKchangeShowAddcoins");
  UserGift();
  widget::SetShown(signDoubleAddGold, false);
}

void SignView::CloseSign() {
  widget::PlayClick();
  gameObject()->SetActive(false);
}

}  // namespace qv::game
