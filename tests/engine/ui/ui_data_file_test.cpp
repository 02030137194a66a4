// UI components written in a scene file, as the game's scenes carry them.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/data_file.h"
#include "engine/core/instantiate.h"
#include "engine/core/registry.h"
#include "engine/core/resources.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "engine/ui/ui_system.h"
#include "tests/engine/ui/ui_test_util.h"

namespace qv::ui {

// Stands in for a menu controller: it records the calls it receives, so a test can tell which
// methods a click reached and with what argument.
class MenuProbe : public Component {
  QV_COMPONENT(MenuProbe)

 public:
  // The strings are what a scene file's listeners refer to, so a method missing from this table
  // cannot be reached by name from the data.
  static void RegisterMessages(MessageTable<MenuProbe>& m) {
    m.Add("ButtonStart_Click", &MenuProbe::ButtonStart_Click);
    m.Add("Say", &MenuProbe::Say);
  }
  void ButtonStart_Click() { ++starts; }
  // Takes text even when the sender has another type: the toggle's bool arrives here as "true".
  void Say(const std::string& s) { said.push_back(s); }
  int starts = 0;
  std::vector<std::string> said;
};
QV_REGISTER_COMPONENT(MenuProbe)

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(QV_SOURCE_DIR) / "tests/fixtures/ui";

class UiDataFileTest : public test::UiWorld {
 protected:
  void SetUp() override {
    UiWorld::SetUp();
    // The roots are static state outside the world. They must be set before a scene loads, since
    // its sprites are looked up there.
    Resources::SetRoots({std::filesystem::path(QV_SOURCE_DIR) / "content"});
  }
  void TearDown() override {
    // Cache and roots outlive a single test, so both are emptied here to keep one test's resources
    // out of the next.
    Resources::ClearCache();
    Resources::SetRoots({});
    UiWorld::TearDown();
  }
  // Clicks through the pointer at the object's place on screen, so layout and hit testing take
  // part. The ASSERT leaves only this helper, and the calling test runs on after a failure.
  void ClickObject(const char* path) {
    auto centre = ScreenCentreOf(GameObject::Find(path));
    ASSERT_TRUE(centre) << path;
    Click(*centre);
  }
};

TEST_F(UiDataFileTest, ASceneWiresButtonsAndTogglesToMethodsByName) {
  auto result = DataFile::LoadSceneFile(kFixtures / "MenuDemo.json", "MenuDemo.json");
  ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors.front());
  auto* probe = GameObject::Find("UIStartAdded")->GetComponent<MenuProbe>();
  EXPECT_EQ(TextOf(GameObject::Find("UIRoot/MenuPanel/ButtonStart/Text")),
            "<color=red>开始</color>游戏");
  EXPECT_EQ(GameObject::Find("UIRoot/MenuPanel")->GetComponent<Image>()->type, Image::Type::Sliced);
  EXPECT_TRUE(GameObject::Find("UIRoot/MenuPanel")->GetComponent<Image>()->sprite);

  ClickObject("UIRoot/MenuPanel/ButtonStart");
  // One click makes both calls: ButtonStart_Click raises the counter and Say receives its fixed
  // argument.
  EXPECT_EQ(probe->starts, 1);
  EXPECT_EQ(probe->said, std::vector<std::string>{"开始"});

  // A toggle's persistent call without an argument receives the new value.
  ClickObject("UIRoot/MenuPanel/ToggleSound");
  EXPECT_TRUE(GameObject::Find("UIRoot/MenuPanel/ToggleSound")->GetComponent<Toggle>()->isOn());
  EXPECT_EQ(probe->said.back(), "true");
}

TEST_F(UiDataFileTest, CopiesKeepTheirPersistentListenersAndLayout) {
  ASSERT_TRUE(DataFile::LoadSceneFile(kFixtures / "MenuDemo.json", "MenuDemo.json").ok);
  auto* probe = GameObject::Find("UIStartAdded")->GetComponent<MenuProbe>();
  GameObject* original = GameObject::Find("UIRoot/MenuPanel/ButtonStart");
  GameObject* copy = Instantiate(original, original->transform()->parent());
  // The copy shares the original's parent, so it needs its own name for the path below to find it.
  copy->name = "ButtonAgain";
  // Moved off the original; stacked on the same spot, the click could not tell the two apart.
  copy->GetComponent<RectTransform>()->SetAnchoredPosition({0, 400});
  EXPECT_EQ(copy->GetComponent<RectTransform>()->sizeDelta(), glm::vec2(360, 120));
  ClickObject("UIRoot/MenuPanel/ButtonAgain");
  EXPECT_EQ(probe->starts, 1) << "the copy calls the same controller";

  // Saving must write the listener back by method name, or a saved copy would lose its wiring.
  nlohmann::json saved = DataFile::Save(copy);
  EXPECT_NE(saved.dump().find("ButtonStart_Click"), std::string::npos) << saved.dump();
}

TEST_F(UiDataFileTest, MistakesInUiFieldsNameTheField) {
  // Wraps one component in a minimal scene, a child under a Canvas, and returns the first load
  // error, or an empty string when the scene loads. The checks then search that message for the
  // field's name.
  auto bad = [](const char* component) {
    std::string doc = std::string(R"({"objects": [{"name": "C", "components": [{"type": "Canvas"}],
      "children": [{"name": "B", "components": [)") +
                      component + "]}]}]}";
    auto j = nlohmann::json::parse(doc);
    auto r = DataFile::LoadScene(j, "bad.json");
    return r.ok ? std::string() : r.errors.front();
  };
  EXPECT_NE(bad(R"({"type": "Text", "alignment": "Middle"})").find("alignment"), std::string::npos);
  EXPECT_NE(bad(R"({"type": "Button", "onClik": []})").find("onClik"), std::string::npos);
  EXPECT_NE(bad(R"({"type": "Button", "onClick": [{"target": "Nowhere", "method": "X"}]})")
                .find("onClick"),
            std::string::npos);
  EXPECT_NE(bad(R"({"type": "Button", "colors": {"pressed": "#FFFFFF"}})").find("pressed"),
            std::string::npos);
  EXPECT_EQ(bad(R"({"type": "Text", "alignment": 4})"), "") << "enums may be written as numbers";
}

}  // namespace
}  // namespace qv::ui
