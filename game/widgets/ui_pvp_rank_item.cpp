/*
 * Copies the stored duel record into text controls bound by name in Reflect; SetPVPData draws
 * nothing by itself, so a new record shows only after the next Refresh.
 */
#include "game/widgets/ui_pvp_rank_item.h"

#include <string>

#include "engine/core/registry.h"

namespace qv::game {

QV_REGISTER_COMPONENT(UIPVPRankItem)

void UIPVPRankItem::Reflect(Reflector& r) {
  r.Field("PVPrank", PVPrank);
  r.Field("PVPID", PVPID);
  r.Field("PVPFight", PVPFight);
  r.Field("PVPVictory", PVPVictory);
  r.Field("PVPWinrate", PVPWinrate);
  r.Field("PVPBg", PVPBg);
}

void UIPVPRankItem::Refresh() {
  if (!data_) return;
  if (PVPrank) PVPrank->text = std::to_string(data_->PVPrank);
  // This control shows the nickname, although its field name suggests an id.
  if (PVPID) PVPID->text = data_->PVPnickname;
  if (PVPFight) PVPFight->text = std::to_string(data_->fightNum);
  if (PVPVictory) PVPVictory->text = std::to_string(data_->victoryNum);
  if (PVPWinrate) PVPWinrate->text = data_->winRate;
}

}  // namespace qv::game
