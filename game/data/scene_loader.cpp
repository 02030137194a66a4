/*
 * Puts the optional loading notice above its siblings before requesting the scene change; a scene
 * without one goes straight to the load.
 */
#include "game/data/scene_loader.h"

#include "engine/core/game_object.h"
#include "engine/core/scene_manager.h"
#include "engine/core/transform.h"

namespace qv::game {

void OpenScene(const std::string& scene) {
  if (GameObject* notice = SceneManager::FindObject("LoadingNotice")) {
    notice->SetActive(true);
    // Over every panel of its canvas.
    notice->transform()->SetAsLastSibling();
  }
  SceneManager::LoadScene(scene);
}

}  // namespace qv::game
