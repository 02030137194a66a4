#pragma once
// WebShareSdk: sharing in the web build. Where the browser can share files (phones),
// the Web Share API offers the captured picture with the share link; elsewhere the
// picture is downloaded and the link copied to the clipboard. The game hears Success
// or Fail as from the desktop stand-in, but later, once the browser has answered
// (the plugin keeps its pending action meanwhile). There is no WeChat account to
// authorise with or ask about: those answer Fail, as on the desktop.

#include "game/platform/share_sdk.h"

namespace qv::game {

class WebShareSdk final : public ShareSdk {
 public:
  WebShareSdk();
  ~WebShareSdk() override;
  void Subscribe(ILoginAShare* handler) override { handler_ = handler; }
  int ShareContentTo(platform type, const ShareContent& content) override;
  bool IsAuthorized(platform) override { return false; }
  int Authorize(platform type) override;
  int GetUserInfo(platform type) override;

  /// The browser's answer to request `req` (called from the page).
  void Finished(int req, int type, bool shared);

 private:
  ILoginAShare* handler_ = nullptr;
  int nextRequest_ = 1;
};

}  // namespace qv::game
