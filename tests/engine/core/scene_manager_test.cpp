/*
 * Exercises scene switching, persistence and lookups against fixture scenes found through the
 * resource root. LoadSceneNow switches before it returns, while LoadScene only queues the switch,
 * so those tests tick the world before checking the result. Handles taken beforehand tell which
 * objects survived, since they turn false once their object is gone. Keeper's static instance is
 * shared by all tests and is reset before each one.
 */
#include "engine/core/scene_manager.h"

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/resources.h"
#include "engine/core/world.h"

namespace qv {
namespace {

const std::filesystem::path kRoot = std::filesystem::path(QV_SOURCE_DIR) / "tests/fixtures/scenes";

// A persistent singleton: the first copy stays across loads, later copies remove themselves.
class Keeper : public Component {
  QV_COMPONENT(Keeper)

 public:
  static inline Keeper* instance = nullptr;
  void Awake() override {
    if (instance && instance != this) {
      // Destroy is deferred, so this copy lives on for now; returning here keeps it from taking
      // over the instance or becoming persistent.
      Destroy(gameObject());
      return;
    }
    instance = this;
    DontDestroyOnLoad(gameObject());
  }
  void OnDestroy() override {
    // A duplicate is destroyed too, and must not clear the pointer to the surviving copy.
    if (instance == this) instance = nullptr;
  }
};

// Asks for a scene switch from Update and notes what the rest of the frame still sees.
class Switcher : public Component {
  QV_COMPONENT(Switcher)

 public:
  std::string scene;
  // Must be set before the first tick, as Note uses it unchecked.
  std::vector<std::string>* seen = nullptr;
  void Update() override {
    if (scene.empty()) return;
    EXPECT_TRUE(SceneManager::LoadScene(scene));
    // Clearing the name makes the request happen once; later updates return early.
    scene.clear();
    Note("Update");
  }
  void LateUpdate() override { Note("LateUpdate"); }
  void Note(const char* when) {
    // The arena is looked up with FindObject because that also sees inactive objects, so a scene
    // brought in early but not yet active would show as well.
    seen->push_back(std::string(when) + (GameObject::Find("MenuPanel") ? " menu" : "") +
                    (SceneManager::FindObject("ArenaFloor") ? " arena" : ""));
  }
};

// Copies marked for destruction can still be in the object list, so they are skipped: an original
// plus a marked duplicate counts as 1.
size_t CountKeepers(World& w) {
  size_t n = 0;
  for (GameObject* go : w.objects())
    if (go->GetComponent<Keeper>() && !go->IsDestroyPending()) ++n;
  return n;
}

class SceneManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Resources::SetRoots({kRoot});
    // A pointer left from an earlier test would make the next Menu's Keeper take itself for a
    // duplicate and destroy itself.
    Keeper::instance = nullptr;
  }
  void TearDown() override { Resources::SetRoots({}); }
  World world;
};

TEST_F(SceneManagerTest, SwitchKeepsPersistentObjectsAndOneSingleton) {
  ASSERT_TRUE(SceneManager::LoadSceneNow("Menu"));
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Menu");
  Keeper* original = Keeper::instance;
  ASSERT_NE(original, nullptr);
  Handle<GameObject> music = original->gameObject();
  Handle<GameObject> menuPanel = GameObject::Find("MenuPanel");
  ASSERT_TRUE(menuPanel);
  GameObject* kept = GameObject::Create("Kept");
  DontDestroyOnLoad(kept);
  Handle<GameObject> keptHandle = kept;
  Handle<GameObject> loose = GameObject::Create("Loose");  // made by code, not persistent

  std::vector<std::string> loaded;
  int id = SceneManager::AddSceneLoaded([&](const Scene& s) { loaded.push_back(s.name); });
  ASSERT_TRUE(SceneManager::LoadScene("Arena"));
  world.Tick(0.016f);

  EXPECT_EQ(loaded, (std::vector<std::string>{"Arena"}));
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Arena");
  EXPECT_FALSE(menuPanel);
  EXPECT_FALSE(loose);
  EXPECT_TRUE(keptHandle);
  EXPECT_TRUE(music);
  EXPECT_NE(GameObject::Find("ArenaFloor"), nullptr);
  EXPECT_EQ(Keeper::instance, original);
  EXPECT_EQ(CountKeepers(world), 1u);

  // The callback holds a reference to the local vector, so it has to go before the test ends. The
  // Menu load that follows proves the removal: the size stays 1.
  SceneManager::RemoveSceneLoaded(id);
  // Menu brings its own Keeper again, which must give way to the original that lived through both
  // switches.
  ASSERT_TRUE(SceneManager::LoadSceneNow("Menu"));
  EXPECT_EQ(loaded.size(), 1u);
  world.Tick(0.016f);
  EXPECT_EQ(CountKeepers(world), 1u);
  EXPECT_EQ(Keeper::instance, original);
}

TEST_F(SceneManagerTest, LoadSceneTakesEffectAtTheEndOfTheFrame) {
  ASSERT_TRUE(SceneManager::LoadSceneNow("Menu"));
  auto* sw = GameObject::Find("MenuPanel")->AddComponent<Switcher>();
  sw->scene = "Arena";
  std::vector<std::string> seen;
  sw->seen = &seen;
  Handle<Switcher> handle = sw;
  world.Tick(0.016f);
  // The old scene lasts the whole frame and the new one is not there yet.
  EXPECT_EQ(seen, (std::vector<std::string>{"Update menu", "LateUpdate menu"}));
  EXPECT_FALSE(handle);  // its object went with the old scene
  EXPECT_EQ(GameObject::Find("MenuPanel"), nullptr);
  EXPECT_NE(GameObject::Find("ArenaFloor"), nullptr);
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Arena");
}

TEST_F(SceneManagerTest, MissingOrBrokenSceneKeepsTheCurrentOne) {
  ASSERT_TRUE(SceneManager::LoadSceneNow("Menu"));
  // Compared after both failed loads, to show that no partly built objects stay behind.
  size_t before = world.objects().size();
  LogCapture capture;
  EXPECT_FALSE(SceneManager::LoadScene("Nowhere"));
  EXPECT_TRUE(capture.Contains("no scene 'Nowhere'", LogLevel::Error));
  // Success here means only that the request was accepted; the read error appears during the tick,
  // and the active scene stays Menu.
  EXPECT_TRUE(SceneManager::LoadScene("Broken"));  // the file exists; it fails when read
  world.Tick(0.016f);
  EXPECT_TRUE(capture.Contains(
      "scenes/Broken.json: object 'Wreck' component 'NoSuchComponent': unknown component type",
      LogLevel::Error));
  EXPECT_FALSE(SceneManager::LoadSceneNow("Broken"));
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Menu");
  EXPECT_EQ(world.objects().size(), before);
  EXPECT_NE(GameObject::Find("MenuPanel"), nullptr);
  EXPECT_EQ(SceneManager::FindObject("Wreck"), nullptr);
}

TEST_F(SceneManagerTest, FindObjectAndFindWithTagSeeInactiveObjects) {
  ASSERT_TRUE(SceneManager::LoadSceneNow("Menu"));
  EXPECT_EQ(GameObject::Find("Hidden"), nullptr);
  GameObject* hidden = SceneManager::FindObject("Hidden");
  ASSERT_NE(hidden, nullptr);
  EXPECT_FALSE(hidden->activeSelf());
  // A bare name, a path and a path with a leading slash all reach the same object; passing false
  // as second argument leaves inactive ones out.
  EXPECT_EQ(SceneManager::FindObject("MenuPanel/Hidden"), hidden);
  EXPECT_EQ(SceneManager::FindObject("/MenuPanel/Hidden"), hidden);
  EXPECT_EQ(SceneManager::FindObject("Hidden", false), nullptr);
  EXPECT_EQ(SceneManager::FindObject("MenuPanel/Nothing"), nullptr);
  EXPECT_EQ(SceneManager::FindWithTag("Finish"), hidden);
  EXPECT_EQ(SceneManager::FindWithTag("Finish", false), nullptr);
  Destroy(hidden);  // marked: gone for lookups at once
  EXPECT_EQ(SceneManager::FindObject("Hidden"), nullptr);
  EXPECT_EQ(SceneManager::FindWithTag("Finish"), nullptr);
}

}  // namespace
// The Menu scene creates Keeper by its type name, which needs this registration; an unknown name
// fails the whole load, as in Broken.
QV_REGISTER_COMPONENT(Keeper)
QV_REGISTER_COMPONENT(Switcher)
}  // namespace qv
