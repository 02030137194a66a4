#pragma once
// UIRankItem: one row of the endless ranking — rank, nickname and score.

#include <optional>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/data/rank_data.h"

namespace qv::game {

class UIRankItem : public Component {
  QV_COMPONENT(UIRankItem)

 public:
  /// The record shown (a copy: the profile replaces its lists wholesale).
  const std::optional<RankData>& Data() const { return data_; }
  void SetData(const RankData& record) { data_ = record; }

  /// The row's background, "Bg".
  Handle<ui::Image> Bg;

  /// Writes the record into the row's texts; nothing while there is no record.
  void Refresh();

  void Awake() override;

 private:
  Handle<ui::Text> textUID_;
  Handle<ui::Text> textScore_;
  Handle<ui::Text> textRank_;
  std::optional<RankData> data_;
};

}  // namespace qv::game
