#pragma once
// The text-fit check the screens' layout tests share: every shown text of a tree,
// measured as the UI lays it out, against the box it is laid out in — a one-line text
// no wider than its rect, a wrapping one no taller, and one that shrinks to fit at its
// smallest size. Measured as shown, so in the player's language.

#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace qv::game::testing {

inline std::string PathOf(const GameObject* go) {
  std::string path = go->name;
  for (Transform* t = go->transform()->parent(); t; t = t->parent())
    path = t->gameObject()->name + "/" + path;
  return path;
}

struct TextFit {
  int measured = 0;
  /// "path \"text\" 812 > 780" for each text that does not fit.
  std::vector<std::string> overflows;
};

inline TextFit MeasureTexts(GameObject* root) {
  TextFit fit;
  for (ui::Text* t : root->GetComponentsInChildren<ui::Text>()) {
    if (t->text.empty() || !t->gameObject()->activeInHierarchy()) continue;
    auto* rt = t->gameObject()->GetComponent<ui::RectTransform>();
    if (!rt) continue;
    const ui::Rect box = rt->rect();
    ++fit.measured;
    const bool bestFit = t->resizeTextForBestFit;
    const int size = t->fontSize;
    if (bestFit) {
      t->resizeTextForBestFit = false;
      t->fontSize = t->resizeTextMinSize;
    }
    const bool oneLine = t->horizontalOverflow == ui::HorizontalWrapMode::Overflow;
    const float need = oneLine ? t->preferredWidth() : t->preferredHeight();
    const float room = oneLine ? box.width : box.height;
    if (need > room + 1.0f)
      fit.overflows.push_back(PathOf(t->gameObject()) + " \"" + t->shownText() + "\" " +
                              std::to_string(int(need)) + " > " + std::to_string(int(room)));
    t->resizeTextForBestFit = bestFit;
    t->fontSize = size;
  }
  return fit;
}

}  // namespace qv::game::testing
