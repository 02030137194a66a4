/*
 * Finds child objects and loads sprites for the widgets, logging what is absent. LoadSpriteInto
 * uses the resource cache when there is one and otherwise loads at once, with the same apply step
 * ending both ways.
 */
#include "game/widgets/widget_util.h"

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/ui/image.h"
#include "game/data/audio_manager.h"
#include "game/data/res_manager.h"

namespace qv::game::widget {

GameObject* FindChild(const Component* root, std::string_view path) {
  if (!root) return nullptr;
  Transform* t = root->transform()->Find(path);
  if (!t) {
    QV_LOG_ERROR(root->name() << ": no child '" << path << "'");
    return nullptr;
  }
  return t->gameObject();
}

std::shared_ptr<Sprite> LoadSprite(const std::string& path) {
  auto sprite = Resources::Load<Sprite>(path);
  if (!sprite) QV_LOG_ERROR("no sprite '" << path << "'");
  return sprite;
}

void LoadSpriteInto(const Handle<ui::Image>& image, const std::string& path,
                    std::function<bool()> stillWanted) {
  // An empty path leaves the image's present picture in place.
  if (path.empty() || !image) return;
  // The handle is captured by value and tested again on arrival, since the image may be destroyed
  // while the load runs.
  auto apply = [image, stillWanted = std::move(stillWanted)](std::shared_ptr<Sprite> sprite) {
    if (!sprite || !image) return;
    if (stillWanted && !stillWanted()) return;
    image->sprite = std::move(sprite);
  };
  if (ResManager* cache = ResManager::Instance()) {
    cache->LoadAsync<Sprite>(path, std::move(apply));
    // Needed because apply has been moved from and must not run below.
    return;
  }
  // Without the boot objects (a scene opened on its own) the picture still shows.
  QV_LOG_DEBUG("no resource cache: " << path << " loaded directly");
  apply(LoadSprite(path));
}

void PlayClick() {
  if (AudioManager* audio = AudioManager::Instance()) audio->PlaySoundClick();
}

}  // namespace qv::game::widget
