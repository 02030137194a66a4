/*
 * Plays pointer and keyboard input through toggles, a toggle group and input fields, and checks
 * both their state and the notifications they send. The fixture builds the controls on one canvas;
 * an input field's listeners append to the shared changes and ends vectors, so a test reads the
 * history of its edits there. Input is queued first and takes effect when a frame runs, and typing
 * needs a click on the field beforehand to give it the focus.
 */
#include <gtest/gtest.h>

#include "engine/ui/event_system.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "engine/ui/toggle_group.h"
#include "tests/engine/ui/ui_test_util.h"

namespace qv::ui {
namespace {

class ControlsTest : public test::UiWorld {
 protected:
  void SetUp() override {
    UiWorld::SetUp();
    canvas = MakeCanvas();
  }
  Toggle* MakeToggle(const std::string& name, glm::vec2 offset) {
    auto* go = MakeImage(name, canvas, {0.5f, 0.5f}, offset, {100, 100});
    auto* check = MakeImage("Checkmark", go, {0.5f, 0.5f}, {0, 0}, {60, 60});
    auto* t = go->AddComponent<Toggle>();
    // Without a transition the checkmark's alpha reaches 0 or 1 at once, so a test can read it
    // right after Click.
    t->toggleTransition = Toggle::ToggleTransition::None;
    t->graphic = check->GetComponent<Image>();
    return t;
  }
  InputField* MakeInput(glm::vec2 offset) {
    auto* go = MakeImage("InputField", canvas, {0.5f, 0.5f}, offset, {400, 80});
    auto* text = MakeStretched("Text", go, 10)->AddComponent<Text>();
    auto* hint = MakeStretched("Placeholder", go, 10)->AddComponent<Text>();
    hint->text = "输入昵称";
    auto* f = go->AddComponent<InputField>();
    f->textComponent = text;
    f->placeholder = hint;
    f->onValueChanged.AddListener([this](const std::string& s) { changes.push_back(s); });
    f->onEndEdit.AddListener([this](const std::string& s) { ends.push_back(s); });
    return f;
  }
  void Type(const std::string& s) {
    Input::TypeText(s);
    Frame();
  }
  // Press and release go in separate frames, so two calls with the same key give two distinct
  // presses.
  void Key(KeyCode k) {
    Input::KeyDown(k);
    Frame();
    Input::KeyUp(k);
    Frame();
  }
  static constexpr glm::vec2 kCentre{960, 540};
  GameObject* canvas = nullptr;
  std::vector<std::string> changes, ends;
};

TEST_F(ControlsTest, AToggleFlipsOnClickAndShowsItsCheckmark) {
  Toggle* t = MakeToggle("ToggleSound", {0, 0});
  std::vector<bool> values;
  t->onValueChanged.AddListener([&](bool on) { values.push_back(on); });
  Frame();
  ASSERT_TRUE(t->isOn());
  EXPECT_FLOAT_EQ(t->graphic->canvasColor().a, 1.0f);

  Click(kCentre);
  EXPECT_FALSE(t->isOn());
  EXPECT_FLOAT_EQ(t->graphic->canvasColor().a, 0.0f);
  Click(kCentre);
  EXPECT_EQ(values, (std::vector<bool>{false, true}));

  t->SetIsOnWithoutNotify(false);  // the menu sets the state from the settings quietly
  t->interactable = false;
  Click(kCentre);
  EXPECT_FALSE(t->isOn());
  // Neither the quiet set nor the click on the disabled toggle adds an entry.
  EXPECT_EQ(values.size(), 2u);
}

TEST_F(ControlsTest, AToggleGroupKeepsOneOn) {
  auto* group = GameObject::Create("Group", canvas->transform())->AddComponent<ToggleGroup>();
  Toggle* a = MakeToggle("A", {-200, 0});
  Toggle* b = MakeToggle("B", {200, 0});
  // A new toggle starts on, so B is turned off before it joins; the group then begins with A as
  // its one active member.
  b->SetIsOnWithoutNotify(false);
  a->SetGroup(group);
  b->SetGroup(group);
  std::vector<std::string> log;
  a->onValueChanged.AddListener(
      [&](bool on) { log.push_back(std::string("a") + (on ? "1" : "0")); });
  b->onValueChanged.AddListener(
      [&](bool on) { log.push_back(std::string("b") + (on ? "1" : "0")); });

  Click(kCentre + glm::vec2(200, 0));
  EXPECT_FALSE(a->isOn());
  EXPECT_TRUE(b->isOn());
  Click(kCentre + glm::vec2(200, 0));  // the last one on stays on
  EXPECT_TRUE(b->isOn());
  // A's switch-off is reported before B's switch-on, and the second click on B adds nothing.
  EXPECT_EQ(log, (std::vector<std::string>{"a0", "b1"}));
}

TEST_F(ControlsTest, AnInputFieldTakesUtf8TextAndBackspaceRemovesWholeCharacters) {
  InputField* f = MakeInput({0, 0});
  Frame();
  EXPECT_TRUE(f->placeholder->enabled());
  Type("abc");
  EXPECT_EQ(f->text(), "") << "typing before it has the focus goes nowhere";

  Click(kCentre);
  ASSERT_TRUE(f->isFocused());
  Type("昵称");
  Type("ab");
  EXPECT_EQ(f->text(), "昵称ab");
  EXPECT_EQ(f->textComponent->text, "昵称ab");
  EXPECT_FALSE(f->placeholder->enabled());
  // The three presses remove b, a and 称 in turn. The last takes three bytes in UTF-8, so removing
  // a single byte would leave a broken string.
  Key(KeyCode::Backspace);
  Key(KeyCode::Backspace);
  Key(KeyCode::Backspace);
  EXPECT_EQ(f->text(), "昵");
  EXPECT_EQ(changes, (std::vector<std::string>{"昵称", "昵称ab", "昵称a", "昵称", "昵"}));

  Key(KeyCode::Return);
  EXPECT_FALSE(f->isFocused());
  EXPECT_EQ(ends, std::vector<std::string>{"昵"});
}

TEST_F(ControlsTest, CharacterLimitCountsCharactersAndMarkupIsTypedAsIs) {
  InputField* f = MakeInput({0, 0});
  f->characterLimit = 4;
  Click(kCentre);
  // The first four of six characters fit, although they take 12 bytes.
  Type("名字很长很长");
  EXPECT_EQ(f->text(), "名字很长");
  // The field is full at this point, so it is emptied to make room for the markup.
  f->SetText("");
  Type("<color=red>");
  EXPECT_EQ(f->text(), "<col");
  EXPECT_FALSE(f->textComponent->supportRichText);
}

TEST_F(ControlsTest, PressingElsewhereOrEscapeEndsTheEdit) {
  InputField* f = MakeInput({0, 0});
  // Set before the click that starts the edit, so this is the text Escape brings back.
  f->SetTextWithoutNotify("旧名");
  Click(kCentre);
  Type("字");
  Key(KeyCode::Escape);  // back to the text from before the edit
  EXPECT_EQ(f->text(), "旧名");
  EXPECT_FALSE(f->isFocused());

  Click(kCentre);
  Type("新");
  // The field spans x 760 to 1160 and y 500 to 580, so this press lands outside it. It ends the
  // edit, keeps the typed character and clears the selection.
  Click({50, 50});
  EXPECT_FALSE(f->isFocused());
  EXPECT_EQ(ends.back(), "旧名新");
  EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), nullptr);
}

}  // namespace
}  // namespace qv::ui
