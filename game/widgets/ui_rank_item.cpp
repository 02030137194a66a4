/*
 * Looks up the row's texts by child name in Awake and fills them from the stored record in
 * Refresh, which skips every text whose handle is still empty.
 */
#include "game/widgets/ui_rank_item.h"

#include <string>

#include "engine/core/registry.h"
#include "game/widgets/widget_util.h"

namespace qv::game {

QV_REGISTER_COMPONENT(UIRankItem)

void UIRankItem::Awake() {
  Bg = widget::FindChild<ui::Image>(this, "Bg");
  textUID_ = widget::FindChild<ui::Text>(this, "TextUID");
  textScore_ = widget::FindChild<ui::Text>(this, "TextScore");
  textRank_ = widget::FindChild<ui::Text>(this, "TextRank");
}

void UIRankItem::Refresh() {
  if (!data_) return;
  if (textRank_) textRank_->text = std::to_string(data_->rank);
  if (textScore_) textScore_->text = std::to_string(data_->score);
  // The child named "TextUID" shows the nickname.
  if (textUID_) textUID_->text = data_->nickname;
}

}  // namespace qv::game
