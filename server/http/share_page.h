#pragma once
// The page a shared link opens, and the art it shows (served by the server
// itself: a phone opening the link may reach nothing else).

#include <string>
#include <string_view>
#include <vector>

namespace qv::server {

struct ShareAsset {
  std::string_view name;  // "title.svg", as requested under the asset path
  std::string_view svg;
};

/// The built-in art, taken from content/ at build time.
const std::vector<ShareAsset>& ShareAssets();
const ShareAsset* FindShareAsset(std::string_view name);

/// Where the page asks for its art.
inline constexpr std::string_view kShareAssetPath = "/Flintfolk/assets/";

/// The page's language, "zh" or "en": the link's own "lang" when it names one, else the
/// browser's Accept-Language; Chinese when neither says.
std::string_view SharePageLanguage(std::string_view linkLang, std::string_view acceptLanguage);

/// The finished page for a validated user id in `lang` ("en", or Chinese for anything
/// else); every inserted text is escaped.
std::string ShareDownloadPage(std::string_view userId, std::string_view downloadUrl,
                              std::string_view lang);

}  // namespace qv::server
