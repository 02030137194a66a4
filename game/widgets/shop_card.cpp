/*
 * Looks up a card's child controls by path and writes a row's texts, icon, ownership and selection
 * onto them. Find has to run first, because the drawing methods work through the handles it fills.
 */
#include "game/widgets/shop_card.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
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
  // Null when the card has no button, so callers test the result before adding a listener.
  auto buttons = item->gameObject()->GetComponentsInChildren<ui::Button>(true);
  return buttons.empty() ? nullptr : buttons.front();
}

void ShopCard::Draw(const std::string& name, const std::string& description,
                    const std::string& priceString, const std::string& iconPath,
                    std::function<bool()> stillWanted) {
  if (nameText) nameText->text = name;
  if (descriptionText) descriptionText->text = description;
  if (priceText) priceText->text = priceString;
  // Both texts take the same string, since ShowOwned shows only one of their holders at a time.
  if (costText) costText->text = priceString;
  widget::LoadSpriteInto(icon, iconPath, std::move(stillWanted));
}

void ShopCard::ShowOwned(int id, bool owned) {
  // An owned id 3 shows the price button and hides the cost; id -1, or a 3 not owned, does the
  // reverse.
  bool shown = id != -1 && owned;
  widget::SetShown(priceButton, shown);
  widget::SetShown(cost, !shown);
}

void ShopCard::ShowSelected(bool selected) { widget::SetShown(selectedMark, selected); }

}  // namespace qv::game
