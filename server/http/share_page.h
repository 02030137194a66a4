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

/// The finished page for a validated user id; every inserted text is escaped.
std::string ShareDownloadPage(std::string_view userId, std::string_view downloadUrl);

}  // namespace qv::server
