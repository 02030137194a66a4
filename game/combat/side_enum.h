#pragma once
// The platform side a fighter stands on. RIGHT fighters are mirrored by their
// battle (x scale negated) and loose their arrows toward negative x.

namespace qv::game {

enum class SideEnum {
  LEFT = 0,
  RIGHT = 1,
};

}  // namespace qv::game
