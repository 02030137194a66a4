#pragma once
// GridLayoutGroup: children in cells of one size, filled row by row (or
// column by column) from a corner; the column or row count follows the rect
// unless a constraint fixes it.

#include <glm/vec2.hpp>

#include "engine/ui/layout_group.h"

namespace qv::ui {

class GridLayoutGroup : public LayoutGroup {
  QV_COMPONENT(GridLayoutGroup)

 public:
  enum class Corner { UpperLeft, UpperRight, LowerLeft, LowerRight };
  enum class Axis { Horizontal, Vertical };
  enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

  glm::vec2 cellSize{100.0f, 100.0f};
  glm::vec2 spacing{0.0f, 0.0f};
  Corner startCorner = Corner::UpperLeft;
  Axis startAxis = Axis::Horizontal;
  Constraint constraint = Constraint::Flexible;
  int constraintCount = 2;

  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override;
  void SetLayoutHorizontal() override { SetCellsAlongAxis(0); }
  void SetLayoutVertical() override { SetCellsAlongAxis(1); }
  void Reflect(Reflector& r) override;

 private:
  void SetCellsAlongAxis(int axis);
};

}  // namespace qv::ui

QV_UI_ENUM_NAMES(GridLayoutGroup::Corner, "UpperLeft", "UpperRight", "LowerLeft", "LowerRight")
QV_UI_ENUM_NAMES(GridLayoutGroup::Axis, "Horizontal", "Vertical")
QV_UI_ENUM_NAMES(GridLayoutGroup::Constraint, "Flexible", "FixedColumnCount", "FixedRowCount")
