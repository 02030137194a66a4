/*
 * Passes a share to the page's script and brings the answer back to the game's handler.
 * ShareContentTo numbers the request and loads the picture; qv_web_share returns at once and later
 * calls qv_web_share_finished, which reaches Finished through gLive. Authorize and GetUserInfo
 * take numbers from the same counter but answer before they return.
 */
#include "game/platform/web_share_sdk.h"

#include <emscripten.h>

#include <fstream>
#include <sstream>

#include "engine/core/log.h"

namespace qv::game {
namespace {

// The exported C function gets no object pointer, so it finds the instance here; the newest one
// built takes the place.
WebShareSdk* gLive = nullptr;

// Shares (or downloads and copies) and answers through qv_web_share_finished.
EM_JS(void, qv_web_share, (int req, int type, const char* png, int pngSize, const char* urlText,
                           const char* titleText, const char* bodyText), {
  var url = UTF8ToString(urlText), title = UTF8ToString(titleText), text = UTF8ToString(bodyText);
  var bytes = HEAPU8.slice(png, png + pngSize);
  function done(ok) { Module.ccall('qv_web_share_finished', null, ['number', 'number', 'number'], [req, type, ok ? 1 : 0]); }
  var file = pngSize > 0 ? new File([bytes], 'quivra.png', {type: 'image/png'}) : null;
  var data = {title: title, text: text, url: url};
  if (file) data.files = [file];
  if (navigator.share && (!navigator.canShare || navigator.canShare(data))) {
    navigator.share(data).then(function () { done(true); }, function () { done(false); });
    return;
  }
  try {
    if (file) {
      var a = document.createElement('a');
      a.href = URL.createObjectURL(file);
      a.download = 'quivra.png';
      document.body.appendChild(a);
      a.click();
      a.remove();
      // The address must outlive the click, as the browser may still be reading the picture; it is
      // released after 10 seconds.
      setTimeout(function () { URL.revokeObjectURL(a.href); }, 10000);
    }
    // With a picture already downloaded, a refused copy still counts as shared; with a link alone
    // it counts as failed.
    if (url && navigator.clipboard && navigator.clipboard.writeText)
      navigator.clipboard.writeText(url).then(function () { done(true); }, function () { done(!!file); });
    else
      done(!!file);
  } catch (e) {
    done(false);
  }
});

}  // namespace

WebShareSdk::WebShareSdk() { gLive = this; }
WebShareSdk::~WebShareSdk() {
  // An older instance that dies after a newer one was built must not clear the newer one's entry.
  if (gLive == this) gLive = nullptr;
}

int WebShareSdk::ShareContentTo(platform type, const ShareContent& content) {
  int req = nextRequest_++;
  std::string png;
  if (!content.imagePath.empty()) {
    std::ifstream in(content.imagePath, std::ios::binary);
    std::stringstream bytes;
    // A file that does not open adds nothing here, so png stays empty and the share goes on
    // without a picture.
    bytes << in.rdbuf();
    png = bytes.str();
    if (png.empty()) QV_LOG_WARN("share: no picture at " << content.imagePath << "; sharing the link");
  }
  // The script copies the bytes and strings before it returns, so these buffers may go while the
  // browser is still asking the player.
  qv_web_share(req, int(type), png.data(), int(png.size()), content.url.c_str(), content.title.c_str(),
               content.text.c_str());
  return req;
}

void WebShareSdk::Finished(int req, int type, bool shared) {
  QV_LOG_INFO("share " << req << ": " << (shared ? "shared" : "not shared"));
  if (handler_)
    handler_->ShareResultHandler(req, shared ? ResponseState::Success : ResponseState::Fail,
                                 platform(type), {});
}

int WebShareSdk::Authorize(platform type) {
  int req = nextRequest_++;
  if (handler_) handler_->AuthResultHandler(req, ResponseState::Fail, type, {});
  return req;
}

int WebShareSdk::GetUserInfo(platform type) {
  int req = nextRequest_++;
  if (handler_) handler_->GetUserInfoResultHandler(req, ResponseState::Fail, type, {});
  return req;
}

}  // namespace qv::game

extern "C" EMSCRIPTEN_KEEPALIVE void qv_web_share_finished(int req, int type, int shared) {
  if (qv::game::gLive) qv::game::gLive->Finished(req, type, shared != 0);
}
