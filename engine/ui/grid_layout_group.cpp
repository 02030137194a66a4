/*
 * Works out how much room a grid of equal cells asks for, then places the children into it. The
 * two Calculate methods turn the child count into columns and rows and report sizes through
 * SetLayoutInputForAxis; SetCellsAlongAxis then sizes and places the cells. The order of passes
 * matters: in Flexible mode the row count is read from the rect's current width, so the width must
 * be settled before the vertical pass.
 */
#include "engine/ui/grid_layout_group.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/core/registry.h"
#include "engine/ui/rect_transform.h"

namespace qv::ui {

QV_REGISTER_COMPONENT(GridLayoutGroup)

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
  int n = int(RectChildren().size());
  int minColumns, preferredColumns;
  if (constraint == Constraint::FixedColumnCount) {
    minColumns = preferredColumns = std::max(1, constraintCount);
  } else if (constraint == Constraint::FixedRowCount) {
    // Rounds up so leftover children get their own column: 7 children in 3 rows give 3 columns.
    // The 0.001 keeps float error on an exact quotient from adding one more.
    minColumns = preferredColumns =
        int(std::ceil(float(n) / float(std::max(1, constraintCount)) - 0.001f));
  } else {
    minColumns = 1;
    // Flexible prefers a roughly square grid, so 7 children ask for 3 columns, while the minimum
    // stays at a single column.
    preferredColumns = int(std::ceil(std::sqrt(float(n))));
  }
  float pad = float(padding.horizontal());
  // Each column is counted with a gap and the last gap is taken off: 3 columns of 100 with spacing
  // 10 need 3 * 110 - 10 = 320 plus padding.
  SetLayoutInputForAxis(pad + (cellSize.x + spacing.x) * float(minColumns) - spacing.x,
                        pad + (cellSize.x + spacing.x) * float(preferredColumns) - spacing.x, -1,
                        0);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
  int n = int(RectChildren().size());
  int minRows;
  if (constraint == Constraint::FixedColumnCount) {
    minRows = int(std::ceil(float(n) / float(std::max(1, constraintCount)) - 0.001f));
  } else if (constraint == Constraint::FixedRowCount) {
    minRows = std::max(1, constraintCount);
  } else {
    // Adding one spacing to the free width balances the gap the last cell does not need: 320 wide
    // with cells of 100 and spacing 10 gives 330 / 110 = 3 columns.
    float width = rectTransform()->rect().width;
    int cellsX =
        std::max(1, int(std::floor((width - float(padding.horizontal()) + spacing.x + 0.001f) /
                                   (cellSize.x + spacing.x))));
    minRows = int(std::ceil(float(n) / float(cellsX)));
  }
  float space = float(padding.vertical()) + (cellSize.y + spacing.y) * float(minRows) - spacing.y;
  SetLayoutInputForAxis(space, space, -1, 1);
}

void GridLayoutGroup::SetCellsAlongAxis(int axis) {
  auto children = RectChildren();
  int n = int(children.size());
  if (n == 0) return;
  // Sizes first; the places need both axes, so they are set with the second.
  if (axis == 0) {
    for (RectTransform* c : children) {
      c->SetAnchorMin({0, 1});
      c->SetAnchorMax({0, 1});
      c->SetSizeDelta(cellSize);
    }
    return;
  }
  Rect rect = rectTransform()->rect();
  int cellsX = 1, cellsY = 1;
  if (constraint == Constraint::FixedColumnCount) {
    cellsX = std::max(1, constraintCount);
    if (n > cellsX) cellsY = n / cellsX + (n % cellsX > 0 ? 1 : 0);
  } else if (constraint == Constraint::FixedRowCount) {
    cellsY = std::max(1, constraintCount);
    if (n > cellsY) cellsX = n / cellsY + (n % cellsY > 0 ? 1 : 0);
  } else {
    // A cell plus gap of zero or less cannot be divided by, so the fit counts as unlimited; the
    // clamps below bring INT_MAX down to the child count.
    auto fit = [](float space, float pad, float cell, float gap) {
      return cell + gap <= 0
                 ? INT_MAX
                 : std::max(1, int(std::floor((space - pad + gap + 0.001f) / (cell + gap))));
    };
    cellsX = fit(rect.width, float(padding.horizontal()), cellSize.x, spacing.x);
    cellsY = fit(rect.height, float(padding.vertical()), cellSize.y, spacing.y);
  }
  // Relies on the order of Corner: odd values are the right-hand corners, values from 2 up the
  // lower ones. LowerRight is 3 and sets both flags.
  int cornerX = int(startCorner) % 2, cornerY = int(startCorner) / 2;
  int perMainAxis, actualX, actualY;
  if (startAxis == Axis::Horizontal) {
    perMainAxis = cellsX;
    // Only cells really used count towards the block that gets aligned: 3 children in a row with
    // room for 5 give actualX 3. The early return on n == 0 keeps the clamp's upper bound at 1 or
    // more.
    actualX = std::clamp(cellsX, 1, n);
    actualY = std::clamp(cellsY, 1, int(std::ceil(float(n) / float(perMainAxis))));
  } else {
    perMainAxis = cellsY;
    actualY = std::clamp(cellsY, 1, n);
    actualX = std::clamp(cellsX, 1, int(std::ceil(float(n) / float(perMainAxis))));
  }
  glm::vec2 required(float(actualX) * cellSize.x + float(actualX - 1) * spacing.x,
                     float(actualY) * cellSize.y + float(actualY - 1) * spacing.y);
  glm::vec2 start(GetStartOffset(0, required.x), GetStartOffset(1, required.y));
  for (int i = 0; i < n; ++i) {
    int x, y;
    if (startAxis == Axis::Horizontal)
      x = i % perMainAxis, y = i / perMainAxis;
    else
      x = i / perMainAxis, y = i % perMainAxis;
    // Mirrors within the used block, so with 3 columns child 0 lands in column 2.
    if (cornerX == 1) x = actualX - 1 - x;
    if (cornerY == 1) y = actualY - 1 - y;
    SetChildAlongAxis(children[size_t(i)], 0, start.x + (cellSize.x + spacing.x) * float(x),
                      cellSize.x);
    SetChildAlongAxis(children[size_t(i)], 1, start.y + (cellSize.y + spacing.y) * float(y),
                      cellSize.y);
  }
}

void GridLayoutGroup::Reflect(Reflector& r) {
  LayoutGroup::Reflect(r);
  r.Field("cellSize", cellSize);
  r.Field("spacing", spacing);
  r.Field("startCorner", startCorner);
  r.Field("startAxis", startAxis);
  r.Field("constraint", constraint);
  r.Field("constraintCount", constraintCount);
}

}  // namespace qv::ui
