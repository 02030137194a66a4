#pragma once
// ShopCard: the child controls a hero or arrow card shares, found by their names, and the
// drawing of a row onto them. The hero and arrow items own one each.
//
// Besides the named controls a card may carry "Cost" with "Cost/TextCost": the price shown
// while the price button is hidden (the price button marks an owned item, so a card that
// is not owned would otherwise show no price at all).

#include <functional>
#include <string>
#include <vector>

#include "engine/core/handle.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace qv::game {

class HeroRow;
class ArrowRow;
template <class T>
class Table;

struct ShopCard {
  /// A line of the card's stats: a figure with a bar against the best of its table
  /// (fraction 0..1), or with no bar (fraction below 0) a phrase in the bar's room.
  struct Stat {
    std::string label;
    std::string value;
    float fraction = -1;
  };

  Handle<ui::Image> icon;
  Handle<ui::Text> nameText;
  Handle<ui::Text> descriptionText;
  Handle<ui::Text> priceText;
  Handle<GameObject> selectedMark;
  Handle<GameObject> priceButton;
  Handle<GameObject> cost;
  Handle<ui::Text> costText;
  /// "ImageView/Stats/Stat0", "Stat1", …: optional.
  std::vector<Handle<GameObject>> statRows;

  /// Finds the controls under `item`; returns the first button among its children.
  ui::Button* Find(Component* item);
  /// Writes the row's texts and starts loading its icon.
  /// `stillWanted` tells a late icon whether the card still shows its row.
  void Draw(const std::string& name, const std::string& description, const std::string& priceString,
            const std::string& iconPath, std::function<bool()> stillWanted);
  /// The price button shows for an owned item that is not the free entry.
  void ShowOwned(int id, bool owned);
  void ShowSelected(bool selected);
  /// Fills the stat rows in order and hides the rest.
  void ShowStats(const std::vector<Stat>& stats);

  /// Health, the time to a full draw, the power and what a head hit does, each
  /// against the best hero of `table`.
  static std::vector<Stat> HeroStats(const HeroRow& row, const Table<HeroRow>* table);
  /// The damage (and what follows 2 s later) against the best arrow, and the effect.
  static std::vector<Stat> ArrowStats(const ArrowRow& row, const Table<ArrowRow>* table);
};

}  // namespace qv::game
