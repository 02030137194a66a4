#include "game/menu/ui_start.h"

// The store: its list, a purchase through the bridge and the order's result.

#include "engine/core/game_object.h"
#include "engine/core/instantiate.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "game/data/table_manager.h"
#include "game/data/user_data.h"
#include "game/platform/sdk.h"
#include "game/widgets/ui_store_item.h"
#include "game/widgets/widget_util.h"

namespace qv::game {
namespace {

constexpr const char* kOrderFailed = "<color=red>购买失败。</color>";
constexpr const char* kPleaseWait = "<color=#FF8C00>请稍候......</color>";
// The store row of the one-time offer, whose purchase sets the profile's oneBuyTF.
constexpr int kOneTimeOffer = 5;

}  // namespace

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
    // The one-time offer once bought stays off the list, as BuySuccess drops it from an
    // open one; with the switch every row is listed and the offer stays.
    if (!SDK::yifenqian && row->Id == kOneTimeOffer && UserData::Instance().oneBuyTF == 1) continue;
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
      if (child->gameObject()->name == "item" + std::to_string(kOneTimeOffer) &&
          !child->gameObject()->IsDestroyPending()) {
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

}  // namespace qv::game
