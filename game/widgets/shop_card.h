#pragma once
// ShopCard: the child controls a hero or arrow card shares, found by their names, and the
// drawing of a row onto them. The hero and arrow items own one each.
//
// Besides the named controls a card may carry "Cost" with "Cost/TextCost": the price shown
// while the price button is hidden (the price button marks an owned item, so a card that
// is not owned would otherwise show no price at all).

#include <functional>
#include <string>

#include "engine/core/handle.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace qv::game {

struct ShopCard {
  Handle<ui::Image> icon;
  Handle<ui::Text> nameText;
  Handle<ui::Text> descriptionText;
  Handle<ui::Text> priceText;
  Handle<GameObject> selectedMark;
  Handle<GameObject> priceButton;
  Handle<GameObject> cost;
  Handle<ui::Text> costText;

  /// Finds the controls under `item`; returns the first button among its children.
  ui::Button* Find(Component* item);
  /// Writes the row's texts and starts loading its icon.
  /// `stillWanted` tells a late icon whether the card still shows its row.
  void Draw(const std::string& name, const std::string& description, const std::string& priceString,
            const std::string& iconPath, std::function<bool()> stillWanted);
  /// The price button shows for an owned item that is not the free entry.
  void ShowOwned(int id, bool owned);
  void ShowSelected(bool selected);
};

}  // namespace qv::game
