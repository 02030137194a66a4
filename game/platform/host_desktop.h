#pragma once
// DesktopHost: no host application stands behind the game here. Every request is
// written to the log and goes no further; the bridge grants rewarded advertisements
// and purchases at once itself.

#include "game/platform/host.h"

namespace qv::game {

class DesktopHost final : public PlatformHost {
 public:
  bool IsAndroid() const override { return false; }
  void CallStatic(std::string_view method, std::optional<int> arg = std::nullopt) override;
  void CallInstance(std::string_view method, int arg) override;
};

}  // namespace qv::game
