/*
 * Sends pointer input through raycasting, event dispatch and the button's listeners, and checks
 * which object receives it. UiSystem returns the hits from top to bottom; the top one decides
 * where a click goes, climbing to a parent when it has no handler itself. Tests that ask for hits
 * directly go through HitNames, which refreshes the layout, while the others queue input and let a
 * frame deliver it. ClickTarget and HoverProbe record the calls they get for the tests to read
 * afterwards. Positions are screen pixels, mostly given as offsets from the centre of a 1920 by
 * 1080 screen.
 */
#include "engine/ui/event_system.h"

#include <gtest/gtest.h>

#include "engine/core/registry.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/rect_mask_2d.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "tests/engine/ui/ui_test_util.h"

namespace qv::ui {

// Receives button methods by name, as scene scripts do.
class ClickTarget : public Component {
  QV_COMPONENT(ClickTarget)

 public:
  // A persistent call finds its method by these strings, so they must match the names in the data.
  // The two methods differ in signature: one takes no argument, the other receives the call's
  // string.
  static void RegisterMessages(MessageTable<ClickTarget>& m) {
    m.Add("ButtonStart_Click", &ClickTarget::ButtonStart_Click);
    m.Add("Say", &ClickTarget::Say);
  }
  void ButtonStart_Click() { ++clicks; }
  void Say(const std::string& s) { said.push_back(s); }
  int clicks = 0;
  std::vector<std::string> said;
};
QV_REGISTER_COMPONENT(ClickTarget)

// Counts pointer enter and exit on its object.
class HoverProbe : public Component, public IPointerEnterHandler, public IPointerExitHandler {
 public:
  void OnPointerEnter(PointerEventData&) override { ++enters; }
  void OnPointerExit(PointerEventData&) override { ++exits; }
  int enters = 0, exits = 0;
};

namespace {

class EventSystemTest : public test::UiWorld {
 protected:
  void SetUp() override {
    UiWorld::SetUp();
    canvas = MakeCanvas();
  }
  Button* MakeButton(const std::string& name, glm::vec2 centreOffset, int* counter) {
    auto* go = MakeImage(name, canvas, {0.5f, 0.5f}, centreOffset, {200, 100});
    auto* b = go->AddComponent<Button>();
    // With no fade the tint reaches its new colour in the same frame, which the colour checks rely
    // on.
    b->colors.fadeDuration = 0;
    // The lambda keeps the pointer, so the counter must outlive the button's last click. Null
    // leaves the button without a listener.
    if (counter) b->onClick.AddListener([counter] { ++*counter; });
    return b;
  }
  std::vector<std::string> HitNames(glm::vec2 p) {
    std::vector<std::string> names;
    // Objects may have been created without a frame running since, so rects and masks must be
    // brought up to date before the raycast.
    world.GetSystem<UiSystem>().UpdateLayout();
    for (const auto& h : world.GetSystem<UiSystem>().Raycast(p))
      names.push_back(h.gameObject->name);
    return names;
  }
  static constexpr glm::vec2 kCentre{960, 540};
  GameObject* canvas = nullptr;
};

TEST_F(EventSystemTest, HitsGoTopMostFirstAcrossSiblingsAndCanvases) {
  MakeImage("Back", canvas, {0.5f, 0.5f}, {0, 0}, {400, 400});
  auto* front = MakeImage("Front", canvas, {0.5f, 0.5f}, {0, 0}, {200, 200});
  MakeImage("Child", front, {0.5f, 0.5f}, {0, 0}, {50, 50});
  auto* hidden = MakeImage("Hidden", canvas, {0.5f, 0.5f}, {0, 0}, {400, 400});
  hidden->SetActive(false);
  MakeImage("NoRaycast", canvas, {0.5f, 0.5f}, {0, 0}, {400, 400})
      ->GetComponent<Image>()
      ->raycastTarget = false;
  // Created earlier but sorted above: a dialog canvas.
  auto* dialog = MakeCanvas("Dialog", 5);
  MakeImage("Dialog", dialog, {0.5f, 0.5f}, {300, 0}, {100, 100});
  auto* lower = MakeCanvas("Lower", -1);
  MakeImage("Underlay", lower, {0.5f, 0.5f}, {0, 0}, {1000, 1000});

  // Within a canvas a child comes before its parent and a later sibling before an earlier one.
  // Between canvases the sorting number decides, so Lower comes last although it was created last.
  // Hidden and NoRaycast cover this point too but are left out.
  EXPECT_EQ(HitNames(kCentre), (std::vector<std::string>{"Child", "Front", "Back", "Underlay"}));
  // 300 to the right is past Back's half-width of 200 but inside Dialog, which spans 250 to 350.
  // At 150 the point is past Front's 100 and still within Back.
  EXPECT_EQ(HitNames(kCentre + glm::vec2(300, 0)),
            (std::vector<std::string>{"Dialog", "Underlay"}));
  EXPECT_EQ(HitNames(kCentre + glm::vec2(150, 0)), (std::vector<std::string>{"Back", "Underlay"}));
}

TEST_F(EventSystemTest, MasksAndBlockingGroupsHideHits) {
  auto* view = MakeRect("Viewport", canvas, {0.5f, 0.5f}, {0, 0}, {200, 200});
  view->AddComponent<RectMask2D>();
  MakeImage("Inside", view, {0.5f, 0.5f}, {0, 0}, {600, 100});
  auto* glass = MakeImage("Glass", canvas, {0.5f, 0.5f}, {0, 0}, {100, 100});
  // Glass is the later sibling and would be the top hit at the centre if its group blocked
  // raycasts.
  glass->AddComponent<CanvasGroup>()->blocksRaycasts = false;

  EXPECT_EQ(HitNames(kCentre), (std::vector<std::string>{"Inside"}));
  // Inside reaches 300 to the right of the centre, but the mask ends at 100, so a point at 250
  // hits nothing.
  EXPECT_TRUE(HitNames(kCentre + glm::vec2(250, 0)).empty()) << "the item is cut by the mask there";
}

TEST_F(EventSystemTest, AClickIsAPressAndReleaseOnTheSameButton) {
  int a = 0, b = 0;
  MakeButton("A", {-300, 0}, &a);
  MakeButton("B", {300, 0}, &b);
  glm::vec2 pa = kCentre + glm::vec2(-300, 0), pb = kCentre + glm::vec2(300, 0);

  Click(pa);
  EXPECT_EQ(a, 1);
  Input::PointerDown(pa);
  Frame();
  Input::PointerUp(pb);  // released on another button: nobody clicks
  Frame();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  Input::PointerDown(pb);  // a tap within one frame still counts
  Input::PointerUp(pb);
  Frame();
  EXPECT_EQ(b, 1);
  // A ends 200 to the left of the centre and B begins 200 to the right of it.
  Click(kCentre);  // on nothing
  EXPECT_EQ(a + b, 2);
}

TEST_F(EventSystemTest, AClickOnALabelReachesTheButtonUnderIt) {
  int clicks = 0;
  auto* b = MakeButton("Button", {0, 0}, &clicks);
  auto* label = MakeStretched("Text", b->gameObject());
  label->AddComponent<Text>()->text = "开始";
  // The label is the top hit but handles no clicks, so the click climbs to its parent, the button.
  ASSERT_EQ(HitNames(kCentre).front(), "Text");
  Click(kCentre);
  EXPECT_EQ(clicks, 1);
}

TEST_F(EventSystemTest, NonInteractableButtonsIgnoreClicksButStillBlock) {
  int top = 0, under = 0;
  MakeButton("Under", {0, 0}, &under);
  Button* b = MakeButton("Top", {0, 0}, &top);
  b->interactable = false;
  Click(kCentre);
  EXPECT_EQ(top, 0);
  EXPECT_EQ(under, 0) << "a disabled button still covers what is under it";
  EXPECT_EQ(b->currentSelectionState(), Selectable::SelectionState::Disabled);
  EXPECT_EQ(b->targetGraphic->canvasColor(), b->colors.disabledColor);

  b->interactable = true;
  // The button's own flag is true again here, so the group alone disables it; both have to allow
  // interaction before a click counts.
  b->gameObject()->AddComponent<CanvasGroup>()->interactable = false;
  Click(kCentre);
  EXPECT_EQ(top, 0) << "a group that is not interactable disables the controls in it";
  b->gameObject()->GetComponent<CanvasGroup>()->interactable = true;
  Click(kCentre);
  EXPECT_EQ(top, 1);
}

TEST_F(EventSystemTest, RemovedListenersAreNotCalled) {
  auto* b = MakeButton("Button", {0, 0}, nullptr);
  int first = 0, second = 0;
  int id = b->onClick.AddListener([&] { ++first; });
  b->onClick.AddListener([&] { ++second; });
  Click(kCentre);
  b->onClick.RemoveListener(id);
  Click(kCentre);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);

  // Persistent calls (from data files) survive RemoveAllListeners.
  auto* target = GameObject::Create("UIStartAdded")->AddComponent<ClickTarget>();
  // A persistent call holds a target object, a method name and a string argument. It is kept apart
  // from the listeners added in code.
  b->onClick.persistentCalls.push_back({target->gameObject(), "ButtonStart_Click", ""});
  b->onClick.persistentCalls.push_back({target->gameObject(), "Say", "hello"});
  b->onClick.RemoveAllListeners();
  Click(kCentre);
  // Still 2 from the first two clicks, since RemoveAllListeners dropped the lambda.
  EXPECT_EQ(second, 2);
  EXPECT_EQ(target->clicks, 1);
  EXPECT_EQ(target->said, std::vector<std::string>{"hello"});
}

TEST_F(EventSystemTest, AListenerMayRemoveItselfWhileTheEventRuns) {
  auto* b = MakeButton("Button", {0, 0}, nullptr);
  int calls = 0, id = 0;
  // id is captured by reference because AddListener returns it after the lambda has been built;
  // its value is read when the click runs. Removing the entry during the call must not upset the
  // dispatch in progress, and the second click then finds no listener.
  id = b->onClick.AddListener([&] {
    ++calls;
    b->onClick.RemoveListener(id);
  });
  Click(kCentre);
  Click(kCentre);
  EXPECT_EQ(calls, 1);
}

TEST_F(EventSystemTest, ButtonStatesTintTheTargetGraphic) {
  Button* b = MakeButton("Button", {0, 0}, nullptr);
  Graphic* g = b->targetGraphic.Get();
  // The pointer is moved off the button first, so hovering can't affect the normal colour.
  Input::PointerMove(kCentre + glm::vec2(500, 0));
  Frame();
  EXPECT_EQ(g->canvasColor(), b->colors.normalColor);
  Input::PointerDown(kCentre);
  Frame();
  EXPECT_EQ(g->canvasColor(), b->colors.pressedColor);
  Input::PointerUp(kCentre);
  Frame();
  // The pointer still rests on the button after the release, so the check rules out the pressed
  // colour without demanding the normal one.
  EXPECT_NE(g->canvasColor(), b->colors.pressedColor);
}

TEST_F(EventSystemTest, PointerOverUiIsReportedForTheGameToIgnore) {
  MakeImage("Panel", canvas, {0.5f, 0.5f}, {0, 0}, {200, 200});
  auto* es = EventSystem::current();
  Input::PointerDown(kCentre);
  Frame();
  EXPECT_TRUE(es->IsPointerOverGameObject());
  Input::PointerUp(kCentre);
  // The release and the new press share one frame. The answer has to reflect the latest position,
  // which is outside the panel's x range of 860 to 1060.
  Input::PointerDown({100, 100});
  Frame();
  EXPECT_FALSE(es->IsPointerOverGameObject());
}

TEST_F(EventSystemTest, EnterAndExitFollowThePointerAcrossAParent) {
  auto* panel = MakeImage("Panel", canvas, {0.5f, 0.5f}, {0, 0}, {400, 200});
  auto* probe = panel->AddComponent<HoverProbe>();
  MakeImage("Left", panel, {0.5f, 0.5f}, {-100, 0}, {100, 100});
  MakeImage("Right", panel, {0.5f, 0.5f}, {100, 0}, {100, 100});
  // The path runs over Left, Right, the gap between them where the panel itself is hit, and then
  // outside. Left ends 50 before the centre and Right starts 50 after it.
  for (glm::vec2 p :
       {kCentre + glm::vec2(-100, 0), kCentre + glm::vec2(100, 0), kCentre, glm::vec2(10, 10)}) {
    Input::PointerMove(p);
    Frame();
  }
  // Moving between its children never left the panel.
  EXPECT_EQ(probe->enters, 1);
  EXPECT_EQ(probe->exits, 1);
}

TEST_F(EventSystemTest, ADestroyedButtonDuringItsClickIsSafe) {
  auto* b = MakeButton("Button", {0, 0}, nullptr);
  // The listener destroys the object whose click is being dispatched, so the dispatch must not
  // depend on the button once the call returns. An extra frame runs before the check that nothing
  // is left to hit.
  b->onClick.AddListener([b] { Destroy(b->gameObject()); });
  Click(kCentre);
  Frame();
  EXPECT_TRUE(HitNames(kCentre).empty());
}

}  // namespace
}  // namespace qv::ui
