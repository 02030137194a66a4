#pragma once
// UIPVPRankItem: one row of the duel ranking — rank, nickname, duels, wins, win rate.

#include <optional>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/data/rank_data.h"

namespace qv::game {

class UIPVPRankItem : public Component {
  QV_COMPONENT(UIPVPRankItem)

 public:
  /// The record shown (a copy: the profile replaces its lists wholesale).
  const std::optional<PVPRankData>& PVPData() const { return data_; }
  void SetPVPData(const PVPRankData& record) { data_ = record; }

  // Set in the layout.
  Handle<ui::Text> PVPrank;
  Handle<ui::Text> PVPID;
  Handle<ui::Text> PVPFight;
  Handle<ui::Text> PVPVictory;
  Handle<ui::Text> PVPWinrate;
  Handle<ui::Image> PVPBg;

  /// Writes the record into the texts; nothing while there is no record.
  void Refresh();

  void Reflect(Reflector& r) override;

 private:
  std::optional<PVPRankData> data_;
};

}  // namespace qv::game
