/*
 * Replaces a Text's drawing with a row of child objects: a sprite for each digit and a child Text
 * for each unbroken run of other characters. LateUpdate compares the shown text with the copy from
 * the last build and calls Rebuild on a difference, which discards the old row, lays out a new one
 * from x = 0 and shifts it to match the alignment. Only the text is compared, so a change of
 * colour, size or box needs a direct call to Rebuild.
 */
#include "game/widgets/number_art_text.h"

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/resources.h"
#include "engine/render/sprite.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace qv::game {

QV_REGISTER_COMPONENT(NumberArtText)

void NumberArtText::Reflect(Reflector& r) {
  r.Field("digitPrefix", digitPrefix);
  r.Field("digitScale", digitScale);
  r.Field("digitAspect", digitAspect);
  r.Field("spacer", spacer);
  r.Field("kerning", kerning);
}

void NumberArtText::LateUpdate() {
  auto* text = gameObject()->GetComponent<ui::Text>();
  // As shown: a language switch changes the word after the count.
  if (text && (!built_ || text->shownText() != shown_)) Rebuild();
}

void NumberArtText::Rebuild() {
  auto* text = gameObject()->GetComponent<ui::Text>();
  auto* rect = gameObject()->GetComponent<ui::RectTransform>();
  // Leaving before built_ is set makes LateUpdate try again until both components exist.
  if (!text || !rect) return;
  for (auto& h : glyphs_)
    if (GameObject* g = h.Get()) {
      // Hidden at once so that the old row cannot draw beside the new one if destruction takes
      // effect later.
      g->SetActive(false);
      Destroy(g);
    }
  glyphs_.clear();
  shown_ = text->shownText();
  built_ = true;
  // The Text keeps its value for whoever reads it; the glyphs draw it.
  text->SetEnabled(false);

  const float h = float(text->fontSize) * digitScale;
  const float w = h * digitAspect;
  const ui::Rect box = rect->rect();
  float x = 0;
  std::string run;  // letters between digits, drawn as one text
  // Anchor and pivot sit at the middle of the left edge, so x is the glyph's distance from the
  // box's left side; it then advances by the glyph's width.
  auto place = [&](GameObject* g, float width, float height) {
    auto* rt = g->GetComponent<ui::RectTransform>();
    if (!rt) rt = g->AddComponent<ui::RectTransform>();
    rt->SetAnchorMin({0, 0.5f});
    rt->SetAnchorMax({0, 0.5f});
    rt->SetPivot({0, 0.5f});
    rt->SetSizeDelta({width, height});
    rt->SetAnchoredPosition({x, 0});
    glyphs_.push_back(Handle<GameObject>(g));
    x += width;
  };
  auto flushRun = [&] {
    if (run.empty()) return;
    GameObject* g = GameObject::Create("Letters", transform());
    g->AddComponent<ui::RectTransform>();
    auto* t = g->AddComponent<ui::Text>();
    t->text = run;
    t->fontSize = text->fontSize;
    t->fontStyle = text->fontStyle;
    t->color = text->color;
    t->supportRichText = false;
    t->alignment = ui::TextAnchor::MiddleLeft;
    t->horizontalOverflow = ui::HorizontalWrapMode::Overflow;
    t->verticalOverflow = ui::VerticalWrapMode::Overflow;
    t->raycastTarget = false;
    place(g, t->preferredWidth(), box.height);
    run.clear();
  };
  for (size_t i = 0; i < shown_.size(); ++i) {
    const char c = shown_[i];
    if (c >= '0' && c <= '9') {
      flushRun();
      GameObject* g = GameObject::Create(std::string("Digit") + c, transform());
      g->AddComponent<ui::RectTransform>();
      auto* image = g->AddComponent<ui::Image>();
      image->sprite = Resources::Load<Sprite>(digitPrefix + c);
      image->preserveAspect = true;
      image->raycastTarget = false;
      // With the defaults and font size 40, h is 40 and w is 30, so "12" puts the 1 at 0 and the 2
      // at 30 - 3.6 = 26.4, for a width of 56.4.
      if (!glyphs_.empty() && x > 0) x -= w * kerning;
      place(g, w, h);
    } else if (c == '#') {
      flushRun();
      x += h * spacer;
    } else {
      // In UTF-8 the bytes of a multi-byte character are all 0x80 or above, so none matches a
      // digit or "#" and the character stays whole in the run.
      run += c;
    }
  }
  // Draws the letters after the last digit, which nothing in the loop has flushed.
  flushRun();
  width_ = x;
  // Respect the Text's alignment along x: the glyphs move as one row.
  float shift = 0;
  // Negative when the row is wider than the box: a centred row then spills over both sides
  // equally. A box of 100 and a row of 56.4 give a centring shift of 21.8.
  const float free = box.width - width_;
  switch (text->alignment) {
    case ui::TextAnchor::UpperCenter:
    case ui::TextAnchor::MiddleCenter:
    case ui::TextAnchor::LowerCenter: shift = free / 2; break;
    case ui::TextAnchor::UpperRight:
    case ui::TextAnchor::MiddleRight:
    case ui::TextAnchor::LowerRight: shift = free; break;
    default: break;
  }
  for (auto& handle : glyphs_)
    if (GameObject* g = handle.Get())
      if (auto* rt = g->GetComponent<ui::RectTransform>())
        rt->SetAnchoredPosition(rt->anchoredPosition() + glm::vec2(shift, 0));
}

}  // namespace qv::game
