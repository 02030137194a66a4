/*
 * Checks row, column and grid layout by comparing screen rects with sums worked out from padding,
 * spacing and preferred sizes. Tests build a panel, add a layout group and children, then read
 * rects through At, which runs the layout first; a changed property therefore shows at the next
 * read. Canvas units equal screen pixels here, and y grows upwards.
 */
#include "engine/ui/layout_group.h"

#include <gtest/gtest.h>

#include "engine/ui/content_size_fitter.h"
#include "engine/ui/grid_layout_group.h"
#include "engine/ui/horizontal_layout_group.h"
#include "engine/ui/layout_element.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/vertical_layout_group.h"
#include "tests/engine/ui/ui_test_util.h"

namespace qv::ui {
namespace {

class LayoutGroupTest : public test::UiWorld {
 protected:
  void SetUp() override {
    UiWorld::SetUp();
    canvas = MakeCanvas();
  }
  // Panel with its top-left corner at canvas (100, 900).
  GameObject* Panel(glm::vec2 size) {
    // The position given is the panel's centre, so half the size is added in x and taken off in y:
    // 600 by 80 gives (400, 860).
    auto* p = MakeRect("Panel", canvas, {0, 0}, {100 + size.x / 2, 900 - size.y / 2}, size);
    return p;
  }
  GameObject* Child(GameObject* parent, const std::string& name, float preferredWidth) {
    auto* c = MakeRect(name, parent, {0.5f, 0.5f}, {0, 0}, {10, 10});
    c->AddComponent<LayoutElement>()->preferredWidthValue = preferredWidth;
    return c;
  }
  Rect At(GameObject* go) {
    world.GetSystem<UiSystem>().UpdateLayout();
    return go->GetComponent<RectTransform>()->ScreenRect();
  }
  GameObject* canvas = nullptr;
};

TEST_F(LayoutGroupTest, ARowSharesTheSurplusAmongExpandingChildren) {
  auto* panel = Panel({600, 80});
  auto* row = panel->AddComponent<HorizontalLayoutGroup>();
  row->padding = {10, 10, 5, 5};
  row->spacing = 5;
  auto* a = Child(panel, "A", 100);
  auto* b = Child(panel, "B", 100);
  auto* hidden = Child(panel, "Hidden", 100);
  // If it still counted, four children would share 165 spare units, 41.25 each, and B and C would
  // start elsewhere.
  hidden->SetActive(false);
  auto* c = Child(panel, "C", 100);
  // 600 - 20 padding - 10 spacing - 300 preferred = 270 spare, 90 each.
  EXPECT_FLOAT_EQ(At(a).x, 110);
  // 100 preferred plus 90 spare; the spacing of 5 makes the step from one child to the next 195.
  EXPECT_FLOAT_EQ(At(a).width, 190);
  EXPECT_FLOAT_EQ(At(b).x, 110 + 195);
  EXPECT_FLOAT_EQ(At(c).x, 110 + 390);
  // Vertically the child fills the panel's 80 less 5 above and 5 below, and its top is at 900 - 5.
  EXPECT_FLOAT_EQ(At(c).height, 70);
  EXPECT_FLOAT_EQ(At(c).yMax(), 895);

  row->childForceExpandWidth = false;
  row->childAlignment = TextAnchor::UpperCenter;  // the row of 310 sits in the middle
  // Three widths of 100 and two gaps of 5 make 310, leaving 145 on either side. Equal left and
  // right padding doesn't shift the middle.
  EXPECT_FLOAT_EQ(At(a).x, 100 + (600 - 310) / 2.0f);
  EXPECT_FLOAT_EQ(At(a).width, 100);
}

TEST_F(LayoutGroupTest, AGridFillsRowsAndTheFitterSizesTheContent) {
  auto* panel = Panel({400, 10});
  auto* grid = panel->AddComponent<GridLayoutGroup>();
  grid->cellSize = {100, 50};
  grid->spacing = {10, 20};
  grid->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
  grid->constraintCount = 3;
  grid->padding.top = 8;
  panel->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
  std::vector<GameObject*> cells;
  cells.reserve(7);
  for (int i = 0; i < 7; ++i) cells.push_back(Child(panel, "Cell" + std::to_string(i), -1));
  // Counting the seventh cell would need a third row and raise the height from 128 to 198.
  cells[6]->GetComponent<LayoutElement>()->ignoreLayout = true;  // six laid out: two rows

  EXPECT_FLOAT_EQ(At(panel).height, 8 + 50 + 20 + 50);
  // min() is the lower-left corner, so the cell's height is subtracted as well as the padding. The
  // top edge is read back because the fitter has changed the panel's height.
  EXPECT_EQ(At(cells[0]).min(), glm::vec2(100, At(panel).yMax() - 8 - 50));
  EXPECT_EQ(At(cells[2]).x, 100 + 2 * 110);
  // The second row's bottom lies 50 + 20 + 50 = 120 below the padding.
  EXPECT_EQ(At(cells[3]).min(), glm::vec2(100, At(panel).yMax() - 8 - 120));
}

TEST_F(LayoutGroupTest, AColumnGrowsWithTheTextInIt) {
  auto* panel = Panel({300, 10});
  auto* column = panel->AddComponent<VerticalLayoutGroup>();
  column->childForceExpandHeight = false;
  panel->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
  auto* label = MakeRect("Label", panel, {0.5f, 0.5f}, {0, 0}, {10, 10});
  auto* text = label->AddComponent<Text>();
  text->fontSize = 30;
  text->text = "短";
  float one = At(panel).height;
  ASSERT_GT(one, 30);
  // If a character is about 30 wide, ten fit into 300 and these 32 need four lines, well above the
  // factor of 2.5 checked below.
  text->text = "弓箭是抛物线轨迹，瞄准时可抬高点！弓箭用完别担心，自动购买补充！";
  float many = At(panel).height;
  EXPECT_GT(many, 2.5f * one) << "the text wraps to the column's width and the column grows";
  EXPECT_FLOAT_EQ(At(label).width, 300);
}

}  // namespace
}  // namespace qv::ui
