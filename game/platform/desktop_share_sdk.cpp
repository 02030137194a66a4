/*
 * Answers sharing requests locally: each takes the next request number, logs itself and calls the
 * subscribed handler before returning. The caller therefore sees the result before it has the
 * number.
 */
#include "game/platform/desktop_share_sdk.h"

#include "engine/core/log.h"

namespace qv::game {

int DesktopShareSdk::ShareContentTo(platform type, const ShareContent& content) {
  // Taken before the handler runs, so a request made from inside the handler gets a different
  // number.
  int req = nextRequest_++;
  QV_LOG_INFO("share to platform " << int(type) << " (no social-sharing SDK here): picture "
                                   << content.imagePath << ", link " << content.url);
  if (handler_) handler_->ShareResultHandler(req, ResponseState::Success, type, {});
  return req;
}

int DesktopShareSdk::Authorize(platform type) {
  int req = nextRequest_++;
  QV_LOG_INFO("WeChat authorisation (no social-sharing SDK here): refused");
  if (handler_) handler_->AuthResultHandler(req, ResponseState::Fail, type, {});
  return req;
}

int DesktopShareSdk::GetUserInfo(platform type) {
  int req = nextRequest_++;
  QV_LOG_INFO("WeChat user information (no social-sharing SDK here): none");
  if (handler_) handler_->GetUserInfoResultHandler(req, ResponseState::Fail, type, {});
  return req;
}

}  // namespace qv::game
