#pragma once
// DesktopShareSdk: stands in for the social-sharing SDK where there is none (desktop
// builds, headless runs). A share is written to the log — the picture's path and the
// link — and answered as shared, just as advertisements are granted at once off Android,
// so share rewards and share-to-revive work end to end. WeChat authorisation and user
// information answer with a failure: there is no WeChat account to ask.
//
// It answers at once, inside the request: the share's capture before it already took a
// frame, and the plugin keeps its pending action before asking.

#include "game/platform/share_sdk.h"

namespace qv::game {

class DesktopShareSdk final : public ShareSdk {
 public:
  void Subscribe(ILoginAShare* handler) override { handler_ = handler; }
  int ShareContentTo(platform type, const ShareContent& content) override;
  bool IsAuthorized(platform) override { return false; }
  int Authorize(platform type) override;
  int GetUserInfo(platform type) override;

 private:
  ILoginAShare* handler_ = nullptr;
  int nextRequest_ = 1;
};

}  // namespace qv::game
