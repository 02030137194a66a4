/*
 * Drives the waiting screen of a duel. Start puts up the matching title and launches Animate, a
 * routine that loops until it is stopped, relabelling both slots and counting seconds. SetPlayers
 * ends that loop through animation_ before ShowSlot writes the names and requests the icons;
 * otherwise the next cycle would overwrite them.
 */
#include "game/net/pvp_match_panel.h"

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/render/sprite.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/data/hero_row.h"
#include "game/data/res_manager.h"
#include "game/data/table_manager.h"

namespace qv::game {

QV_REGISTER_COMPONENT(PVPMatchPanel)

namespace {

void SetText(const Handle<ui::Text>& text, const std::string& value) {
  if (ui::Text* t = text.Get()) t->text = value;
}

void SetActive(const Handle<ui::Image>& image, bool active) {
  if (ui::Image* i = image.Get()) i->gameObject()->SetActive(active);
}

}  // namespace

// animation_ is left out, being run-time state that Start creates.
void PVPMatchPanel::Reflect(Reflector& r) {
  r.Field("imageTitle1", imageTitle1);
  r.Field("imageTitle2", imageTitle2);
  r.Field("textPlayer1", textPlayer1);
  r.Field("textPlayer2", textPlayer2);
  r.Field("imagePlayer1", imagePlayer1);
  r.Field("imagePlayer2", imagePlayer2);
  r.Field("sprites", sprites);
  r.Field("textTimer", textTimer);
}

void PVPMatchPanel::Start() {
  SetActive(imageTitle1, true);
  SetActive(imageTitle2, false);
  animation_ = StartRoutine(Animate());
}

Routine PVPMatchPanel::Animate() {
  SetText(textTimer, "0");
  int i = 0;
  float t = 0;
  for (;;) {
    // Even steps show one dot and a space, odd steps two dots, so the label keeps its character
    // count while it blinks.
    const char* label = i % 2 == 1 ? "匹配中.." : "匹配中. ";
    SetText(textPlayer1, label);
    SetText(textPlayer2, label);
    for (const Handle<ui::Image>* slot : {&imagePlayer1, &imagePlayer2}) {
      ui::Image* image = slot->Get();
      // The upper bound is exclusive: three sprites give an index from 0 to 2. An empty list has
      // no valid index, so the picture stays.
      if (image && !sprites.empty())
        image->sprite = sprites[size_t(Random::RangeIntExclusive(0, int(sprites.size())))];
    }
    ++i;
    co_await Seconds(kCycleSeconds);
    t += kCycleSeconds;
    // A hair over the sum, so five steps of 0.2 read as one second.
    SetText(textTimer, std::to_string(int(t + 1e-4f)));
  }
}

void PVPMatchPanel::SetPlayers(const std::vector<protocol::FighterEntry>& heros) {
  StopRoutine(animation_);
  animation_ = {};
  SetActive(imageTitle1, false);
  SetActive(imageTitle2, true);
  // Entries past the second are ignored, and a missing one leaves its slot as the animation last
  // set it.
  if (heros.size() > 0) ShowSlot(heros[0], textPlayer1, imagePlayer1);
  if (heros.size() > 1) ShowSlot(heros[1], textPlayer2, imagePlayer2);
}

void PVPMatchPanel::ShowSlot(const protocol::FighterEntry& entry, const Handle<ui::Text>& text,
                             const Handle<ui::Image>& image) {
  // The slot's text shows markup as written: a name comes from the server.
  SetText(text, entry.nickname);
  const Table<HeroRow>* heroes = TableManager::Instance().HeroTable();
  const HeroRow* row = heroes ? heroes->GetRow(entry.heroId) : nullptr;
  ResManager* resources = ResManager::Instance();
  if (!row || !resources) return;
  // The load may finish after the image is gone, so the callback holds a copy of its handle and
  // looks it up again.
  resources->LoadAsync<Sprite>(row->Icon, [image](std::shared_ptr<Sprite> icon) {
    if (ui::Image* i = image.Get()) i->sprite = std::move(icon);
  });
}

}  // namespace qv::game
