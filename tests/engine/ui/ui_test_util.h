#pragma once
// Building blocks for UI tests: a world with a 1920x1080 screen, a canvas,
// elements placed by anchors, and pointer gestures fed frame by frame.

#include <gtest/gtest.h>

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/world.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_scaler.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"

namespace qv::ui::test {

constexpr float kFrame = 1.0f / 60.0f;

class UiWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    Input::Reset();
    Screen::SetSize(1920, 1080);
  }
  // Objects go before the fixture's members: their OnDisable may still call listeners.
  void TearDown() override {
    world.Clear();
    Input::Reset();
  }

  /// A root canvas scaled for 1920x1080.
  GameObject* MakeCanvas(const std::string& name = "Canvas", int sortingOrder = 0) {
    auto* go = GameObject::Create(name);
    auto* canvas = go->AddComponent<Canvas>();
    canvas->sortingOrder = sortingOrder;
    go->AddComponent<CanvasScaler>();
    return go;
  }
  /// An element with anchors at one point, placed by its centre.
  static GameObject* MakeRect(const std::string& name, GameObject* parent, glm::vec2 anchor,
                              glm::vec2 position, glm::vec2 size) {
    auto* go = GameObject::Create(name, parent->transform());
    auto* rt = go->AddComponent<RectTransform>();
    rt->SetAnchorMin(anchor);
    rt->SetAnchorMax(anchor);
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(position);
    return go;
  }
  /// The same with an Image, which takes hits.
  static GameObject* MakeImage(const std::string& name, GameObject* parent, glm::vec2 anchor,
                               glm::vec2 position, glm::vec2 size, Color color = Color::White()) {
    auto* go = MakeRect(name, parent, anchor, position, size);
    go->AddComponent<Image>()->color = color;
    return go;
  }
  /// An element stretched over its parent, inset by `inset` on every side.
  static GameObject* MakeStretched(const std::string& name, GameObject* parent, float inset = 0) {
    auto* go = GameObject::Create(name, parent->transform());
    auto* rt = go->AddComponent<RectTransform>();
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({1, 1});
    rt->SetSizeDelta({-2 * inset, -2 * inset});
    rt->SetAnchoredPosition({0, 0});
    return go;
  }

  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) world.Tick(kFrame);
  }
  /// Press and release at one screen point, a frame each.
  void Click(glm::vec2 p) {
    Input::PointerDown(p);
    Frame();
    Input::PointerUp(p);
    Frame();
  }
  /// Press at `from`, move to `to` in `steps` frames, release there.
  void Drag(glm::vec2 from, glm::vec2 to, int steps = 10) {
    Input::PointerDown(from);
    Frame();
    for (int i = 1; i <= steps; ++i) {
      Input::PointerMove(from + (to - from) * (float(i) / float(steps)));
      Frame();
    }
    Input::PointerUp(to);
    Frame();
  }

  World world;
};

}  // namespace qv::ui::test
