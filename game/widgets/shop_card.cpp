/*
 * Binds a shop card's child controls by path and fills them with a row's texts, icon, ownership
 * and stats. Find has to run first, because the other instance methods write through the handles
 * it stores. HeroStats and ArrowStats need no card: they turn a data row into labelled figures,
 * scaled against the best row of a table, and ShowStats draws such a list onto the stat rows. The
 * sign of the fraction links the two halves: 0 or more means a bar, below 0 a phrase.
 */
#include "game/widgets/shop_card.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/rect_transform.h"
#include "game/combat/ragdoll.h"
#include "game/data/arrow_row.h"
#include "game/data/hero_row.h"
#include "game/data/table.h"
#include "game/widgets/widget_util.h"

namespace qv::game {

ui::Button* ShopCard::Find(Component* item) {
  icon = widget::FindChild<ui::Image>(item, "ImageView/ImageIcon");
  nameText = widget::FindChild<ui::Text>(item, "ImageView/TextName");
  descriptionText = widget::FindChild<ui::Text>(item, "ImageView/TextDescription");
  priceText = widget::FindChild<ui::Text>(item, "ButtonPrice/TextPrice");
  selectedMark = widget::FindChild(item, "ImageSelected");
  priceButton = widget::FindChild(item, "ButtonPrice");
  // Optional: not every layout shows the price of an item not owned.
  if (Transform* t = item->transform()->Find("Cost")) {
    cost = t->gameObject();
    if (Transform* text = t->Find("TextCost"))
      costText = text->gameObject()->GetComponent<ui::Text>();
  }
  // Cleared so that a second Find does not append the same rows again.
  statRows.clear();
  if (Transform* stats = item->transform()->Find("ImageView/Stats"))
    for (Transform* row : stats->children()) statRows.emplace_back(row->gameObject());
  auto buttons = item->gameObject()->GetComponentsInChildren<ui::Button>(true);
  // Null when the item has no button, so the caller must check before wiring a click.
  return buttons.empty() ? nullptr : buttons.front();
}

void ShopCard::Draw(const std::string& name, const std::string& description,
                    const std::string& priceString, const std::string& iconPath,
                    std::function<bool()> stillWanted) {
  if (nameText) nameText->text = name;
  if (descriptionText) descriptionText->text = description;
  if (priceText) priceText->text = priceString;
  if (costText) costText->text = priceString;
  widget::LoadSpriteInto(icon, iconPath, std::move(stillWanted));
}

void ShopCard::ShowOwned(int id, bool owned) {
  // The price button and the cost exclude each other. An id of -1 counts as not owned here, so
  // even with owned true it hides the button and shows the cost.
  bool shown = id != -1 && owned;
  widget::SetShown(priceButton, shown);
  widget::SetShown(cost, !shown);
}

void ShopCard::ShowSelected(bool selected) { widget::SetShown(selectedMark, selected); }

void ShopCard::ShowStats(const std::vector<Stat>& stats) {
  for (size_t i = 0; i < statRows.size(); ++i) {
    GameObject* row = statRows[i].Get();
    if (!row) continue;
    row->SetActive(i < stats.size());
    // Rows beyond the list are hidden above and keep their old texts; stats beyond the last row
    // are not drawn.
    if (i >= stats.size()) continue;
    const Stat& stat = stats[i];
    const bool bar = stat.fraction >= 0;
    Transform* t = row->transform();
    // Gives null for a child the layout lacks, so a stat row may leave out any of its parts.
    auto text = [t](const char* path) {
      Transform* c = t->Find(path);
      return c ? c->gameObject()->GetComponent<ui::Text>() : nullptr;
    };
    if (ui::Text* label = text("Label")) label->text = stat.label;
    if (ui::Text* value = text("Value")) value->text = bar ? stat.value : "";
    if (ui::Text* effect = text("Effect")) {
      effect->text = bar ? "" : stat.value;
      effect->gameObject()->SetActive(!bar);
    }
    if (Transform* b = t->Find("Bar")) {
      b->gameObject()->SetActive(bar);
      // Only the right anchor moves: a fraction of 0.4 puts it at 40% of the bar's width. The
      // clamp keeps a value above the table's best inside the bar.
      if (Transform* fill = b->Find("Fill"))
        if (auto* rt = fill->gameObject()->GetComponent<ui::RectTransform>())
          rt->SetAnchorMax({std::clamp(stat.fraction, 0.0f, 1.0f), 1.0f});
    }
  }
}

namespace {

// Starts from 0, so a null or empty table gives 0, which Share then turns into a full bar.
template <class Row, class Of>
float Best(const Table<Row>* table, Of of) {
  float best = 0;
  if (table)
    for (const Row* r : table->GetRows()) best = std::max(best, float(of(*r)));
  return best;
}

// For example, 80 against a best of 200 gives 0.4. The check avoids dividing by zero.
float Share(float value, float best) { return best > 0 ? value / best : 1.0f; }

std::string Decimal(float value) {
  char out[16];
  std::snprintf(out, sizeof out, "%.1f", double(value));
  return out;
}

}  // namespace

// A hero whose AimingSpeed is 0 or less gets no draw-time line, which avoids the division, and the
// later stats move up one row. That line prints a time but scales its bar by speed, so a faster
// hero has the fuller bar. A HeadCrit of 2 fills half the bar.
std::vector<ShopCard::Stat> ShopCard::HeroStats(const HeroRow& row, const Table<HeroRow>* table) {
  std::vector<Stat> out;
  out.push_back({"血量", std::to_string(row.Health),
                 Share(float(row.Health), Best(table, [](const HeroRow& r) { return r.Health; }))});
  // The drag of a full draw goes at AimingSpeed units a second.
  if (row.AimingSpeed > 0)
    out.push_back({"拉满", Decimal(Ragdoll::kFullDrawDrag / float(row.AimingSpeed)) + "秒",
                   Share(float(row.AimingSpeed),
                         Best(table, [](const HeroRow& r) { return r.AimingSpeed; }))});
  out.push_back(
      {"力量", std::to_string(row.MaxPower),
       Share(float(row.MaxPower), Best(table, [](const HeroRow& r) { return r.MaxPower; }))});
  // What a head hit costs: the smaller the better, so the bar is full at ×1.
  out.push_back({"头部受伤", "×" + std::to_string(row.HeadCrit),
                 row.HeadCrit > 0 ? 1.0f / float(row.HeadCrit) : 1.0f});
  return out;
}

std::vector<ShopCard::Stat> ShopCard::ArrowStats(const ArrowRow& row,
                                                 const Table<ArrowRow>* table) {
  std::vector<Stat> out;
  // Arrows are ranked by direct and delayed damage together: 30 and 20 print as "30+20" but count
  // as 50, so against a best of 80 the bar is at 0.625.
  auto total = [](const ArrowRow& r) { return r.Damage + r.DelayDamage; };
  const std::string damage =
      row.DelayDamage > 0 ? std::to_string(row.Damage) + "+" + std::to_string(row.DelayDamage)
                          : std::to_string(row.Damage);
  out.push_back({"伤害", damage, Share(float(total(row)), Best(table, total))});
  // Stays in place when none of the cases below applies. Only one effect is named, freezing before
  // slowing before delayed damage; an arrow that freezes and also hurts later still shows the
  // delayed part in its damage figure.
  std::string effect = "无";
  const int delay = int(std::lround(Ragdoll::kDelayDamageSeconds));
  if (row.FrozenTime > 0)
    effect = "冰冻" + std::to_string(row.FrozenTime) + "秒";
  else if (row.SlowTime > 0)
    effect = "减速" + std::to_string(row.SlowTime) + "秒";
  else if (row.DelayDamage > 0)
    effect = std::to_string(delay) + "秒后再伤" + std::to_string(row.DelayDamage);
  // With no fraction given, the default of -1 makes ShowStats write this as a phrase without a
  // bar.
  out.push_back({"效果", effect});
  return out;
}

}  // namespace qv::game
