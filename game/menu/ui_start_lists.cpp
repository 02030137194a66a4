/*
 * Fills the level, hero and arrow lists from the data tables and turns a click on a card into a
 * selection or a coin purchase. Each list is built by a routine spread over several frames, so the
 * handles it needs are read again after a wait. A hero or arrow click goes through ReadForPost...,
 * which selects an owned item at once or opens the confirm dialog; ReadyFor...Confirm then takes
 * the coins, and Post...Done records, selects and saves. Heroes and arrows share the confirm
 * button, the dialogs and the owned list in UserData.
 */
#include "game/menu/ui_start.h"

// The level, hero and arrow lists, and buying a hero or an arrow for coins.

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/instantiate.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/core/tween.h"
#include "engine/ui/scroll_rect.h"
#include "game/data/table_manager.h"
#include "game/data/user_data.h"
#include "game/platform/sdk.h"
#include "game/widgets/ui_arrow_item.h"
#include "game/widgets/ui_hero_item.h"
#include "game/widgets/ui_level_item.h"
#include "game/widgets/whole_items_view.h"
#include "game/widgets/widget_util.h"

namespace qv::game {
namespace {

constexpr const char* kLevelLocked = "关卡锁住了。";
constexpr const char* kHeroShortage = "金币不足，您不能使用这个英雄。";
constexpr const char* kArrowShortage = "金币不足，您不能使用这个箭矢。";

}  // namespace

// Deals the table's rows onto boards cloned from one template, where each child of a board is a
// slot for one level. The flag is set before the first wait, so opening the panel again while the
// list is still filling does not start a second fill.
Routine UIStart::LoadLevelCo() {
  if (bLoadLevel) co_return;
  bLoadLevel = true;
  Table<LevelRow>* table = TableManager::Instance().LevelTable();
  if (!table) {
    QV_LOG_ERROR("menu: no level table");
    co_return;
  }
  UserData& user = UserData::Instance();
  // The level to play next: the stored level is the one just below the furthest open
  // one only when the player has just cleared it (a first clear opens the next); then
  // the newly opened level is the choice. An older level chosen to replay stays chosen.
  if (user.levelId == user.maxLevel - 1 && table->GetRow(user.maxLevel)) user.levelId = user.maxLevel;
  Handle<GameObject> board;
  int boards = 0;
  int filled = 0;
  int capacity = 0;
  for (const LevelRow* row : table->GetRows()) {
    // A new board is started when there is none yet or the current one is full, one per frame. If
    // a board had 8 slots, 20 levels would give two full boards and a third with 4 slots used.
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
      // Without slots no row could be placed and GetChild would have nothing to return.
      if (capacity == 0) co_return;
    }
    GameObject* slot = board->transform()->GetChild(filled++)->gameObject();
    UILevelItem* item = slot->GetComponent<UILevelItem>();
    if (!item) continue;
    // maxLevel is the highest open level: with 5, levels 1 to 5 can be played and level 6 is
    // locked.
    item->SetIsLocked(user.maxLevel < row->Id);
    item->SetIsSelected(user.levelId == row->Id);
    item->SetData(row);
    item->Refresh();
    item->SetStars(item->IsLocked() ? 0 : UserData::BestStars(row->Id));
    // The handle, unlike a bare pointer, lets a late click find out that the controller is gone.
    item->onClick = [self = Handle<UIStart>(this)](UILevelItem* clicked) {
      if (self) self->LevelItem_Click(clicked);
    };
    if (item->IsSelected()) selectedLev = item;
  }
  // Hides the slots the last board has left over; in the case of 8 slots with 4 filled, children 4
  // to 7.
  if (GameObject* last = board.Get())
    for (int i = filled; i < capacity; ++i)
      last->transform()->GetChild(i)->gameObject()->SetActive(false);
  // The grid opens on the page of the level to play, once the boards are laid out.
  co_await NextFrame();
  // Null when no row matches the stored level; the grid then stays where it is.
  UILevelItem* chosen = selectedLev.Get();
  ui::RectTransform* content = levelContentTFM.Get();
  if (!chosen || !content) co_return;
  auto* scroll = content->gameObject()->GetComponentInParent<ui::ScrollRect>();
  // The slot's parent is its board, so the scroll brings the whole page into view and not just the
  // one card.
  auto* page = chosen->transform()->parent()->gameObject()->GetComponent<ui::RectTransform>();
  if (scroll && page) scroll->ScrollToShow(page);
}

// A locked level leaves mode and selection as they were. An open one is written to UserData in
// memory; ButtonStart_Click saves it.
void UIStart::LevelItem_Click(UILevelItem* item) {
  if (!item || !item->Data()) return;
  if (item->IsLocked()) {
    ShowMessage(kLevelLocked, {});
  } else {
    UserData& user = UserData::Instance();
    user.mode = BattleMode::LEVEL;
    user.levelId = item->Data()->Id;
    // The old card is cleared before the new one is set, so clicking the selected level again
    // still leaves it selected.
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

// With 10 items, 3 shown and a step of 626, item 5 gives first = 4 and x = -2504, which puts it in
// the middle. Item 0 clamps to 0, and item 9 clamps to first = 7, x = -4382, so no empty space
// shows past the end.
int UIStart::ScrollOffset(int k, int n, int shown, int step) {
  shown = std::max(shown, 1);
  // The inner max keeps the upper bound from falling below 0 when the list is shorter than the
  // view, as std::clamp requires.
  const int first = std::clamp(k - (shown - 1) / 2, 0, std::max(0, n - shown));
  return -first * step;
}

namespace {

// Whole cards the list's view shows.
int Shown(ui::RectTransform* content) {
  auto* fit = content ? content->gameObject()->GetComponentInParent<WholeItemsView>() : nullptr;
  return fit ? fit->Shown() : 1;
}

// Slides a list's content to bring item k of n into view.
void SlideTo(const Handle<ui::RectTransform>& content, int k, int n, int step) {
  // The tween goes on after this call returns, so its lambdas hold the handle and test it on each
  // use instead of keeping rt.
  ui::RectTransform* rt = content.Get();
  if (!rt) return;
  const int x = UIStart::ScrollOffset(k, n, Shown(rt), step);
  Tween::To([content] { return content ? content->anchoredPosition() : glm::vec2(0.0f); },
            [content](glm::vec2 p) {
              if (content) content->SetAnchoredPosition(p);
            },
            glm::vec2(float(x), 0.0f), 1.0f)
      .SetTarget(rt->gameObject());
}

}  // namespace

// Adds one hero card per frame and slides to the selected one after the last. If no row matches
// heroId, k stays 0 and the list goes to its start.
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
      // Id -1 is the choice of no hero. It can be in the owned list, because PostHeroDone adds it
      // like any other id, but it is not marked as bought.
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
    // Counts every card, even one without a UIHeroItem, so that k remains the card's place in the
    // row.
    ++i;
    co_await NextFrame();
  }
  SlideTo(heroContentTFM, k, n, scrollViewStep);
}

// Works like LoadHeroCo with the arrow table, arrowId and selectedArrow; here too id -1 stands for
// no choice and gets no bought mark.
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
  SlideTo(arrowContentTFM, k, n, scrollViewStep);
}

// The card already selected is ignored, and id -1 is free, so it skips the ownership and price
// checks.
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

// Decides between three outcomes: an owned hero is selected at once, an affordable one opens the
// confirm dialog, and otherwise the shortage message appears. No coins move here. The card's
// button is off meanwhile; on the owned path PostHeroDone turns it back on.
Routine UIStart::ReadForPostHero(Handle<UIHeroItem> item) {
  UIHeroItem* hero = item.Get();
  if (!hero || !hero->Data()) co_return;
  if (ui::Button* b = hero->heroBtn.Get()) b->interactable = false;
  if (Owns(hero->Data()->Id)) {
    PostHeroDone(hero);
    co_return;
  }
  // Exactly enough is enough: 300 coins open the dialog for a price of 300, 299 do not.
  if (UserData::Instance().coins >= hero->Data()->Price) {
    if (ui::Button* confirm = confirmBtn.Get()) {
      // The button also serves arrows and earlier requests. Without the removal, one press would
      // buy those items too.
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

// The arrow counterpart of ReadForPostHero; it rebinds the same confirm button to the arrow
// purchase.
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
  // Disabled for the length of the wait, so that a second press cannot charge the price twice.
  if (ui::Button* confirm = confirmBtn.Get()) confirm->interactable = false;
  co_await PostHeroService(item);
  // A button that has been enabled again during the wait ends this purchase before any coins are
  // taken.
  if (ui::Button* confirm = confirmBtn.Get(); confirm && confirm->interactable) co_return;
  UIHeroItem* hero = item.Get();
  if (!hero || !hero->Data()) co_return;
  // The coins go first because PostHeroDone saves: 500 coins and a price of 300 are stored as 200
  // together with the new hero.
  UserData::Instance().coins -= hero->Data()->Price;
  PostHeroDone(hero);
  SetCoins(UserData::Instance().coins);
  if (ui::Button* confirm = confirmBtn.Get()) confirm->interactable = true;
}

// Follows ReadyForHeroConfirm step by step, including taking the coins before PostArrowDone saves.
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

// The common end of choosing and buying. It uses item and its data unchecked, so callers must test
// both first, as those here do.
void UIStart::PostHeroDone(UIHeroItem* item) {
  if (UIHeroItem* previous = selectedHero.Get()) previous->SetIsSelected(false);
  selectedHero = item;
  item->SetIsSelected(true);
  if (ui::Button* b = item->heroBtn.Get()) b->interactable = true;
  UserData& user = UserData::Instance();
  const int id = item->Data()->Id;
  // Keeps ids unique when an owned hero is chosen again. Arrows use the same list, so a hero and
  // an arrow with equal ids would count as owned together.
  if (!Owns(id)) user.items.push_back(id);
  user.heroId = id;
  widget::SetShown(messagePanel, false);
  widget::SetShown(confirmPanel, false);
  user.SaveData();
  if (user.heroId != -1) item->SetIsBuy(true);
}

// Mirrors PostHeroDone for arrowId, with the same precondition on item and its data.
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
  // The same number is passed again by ButtonGetGold_Click when the player asks for coins.
  SDK::GameADprestrain(10);
  widget::SetShown(buyHeroArrowPanel, true);
  if (ui::Text* t = buyHeroArrowText.Get()) t->text = msg;
}

void UIStart::ButtonHeroArrow_Click() {
  widget::SetShown(buyHeroArrowPanel, false);
  widget::PlayClick();
}

// Credits nothing itself; the reward comes back through messagePaneladdGold_10.
void UIStart::ButtonGetGold_Click() { SDK::GameADshowAddGold(10); }

// The main panel is shown again under the store, because ButtonMenu_Click later hides the store
// and shows nothing in its place.
void UIStart::ButtonBuyGold_Click() {
  CloseAllPanel();
  widget::SetShown(buyHeroArrowPanel, false);
  widget::SetShown(menuPanel, true);
  ButtonStore_Click();
}

// Cancelling needs no refund, since coins are taken in the confirm routines and not when the
// dialog opens.
void UIStart::ButtonBack_Click() {
  widget::PlayClick();
  widget::SetShown(confirmPanel, false);
  widget::SetShown(messagePanel, false);
}

}  // namespace qv::game
