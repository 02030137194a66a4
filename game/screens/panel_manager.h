#pragma once
// PanelManager: advertisement requests fired when a known panel becomes visible,
// by the name of its object ("GamePanel", "LevelEndPanel", "MenuPanel", ...), and
// the promotion pop-up offered now and then when the main menu panel opens.
//
// The pop-up is reached by name as well: the object tagged "TuiSongManager" gets
// the message "ShowYHPanle" with the offer number; without one the step is skipped.

#include <string_view>
#include <vector>

#include "engine/core/component.h"

namespace qv::game {

class PanelManager : public Component {
  QV_COMPONENT(PanelManager)

 public:
  /// A "MenuPanel" was shown before in this run (process-wide, not stored).
  static inline bool isFirst = false;
  /// Counts qualifying menu visits toward the next pop-up (process-wide).
  static inline int num = 1;
  /// The pop-up shows only below this draw of a uniform random number.
  static constexpr float kPromotionChance = 0.95f;

  /// What the trigger asks for when a panel named `panelName` is shown.
  void Trigger(std::string_view panelName);
  /// The promotion step of a "MenuPanel".
  static void PromotionStep();
  /// Asks the pop-up for offer `index` (through its tagged object).
  static void ShowPromotion(int index);
  /// Back to the process start (tests).
  static void ResetState();

  void OnEnable() override;
};

}  // namespace qv::game
