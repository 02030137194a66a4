/*
 * Builds the download page behind a shared link and chooses its language. SharePageLanguage boils
 * the link's own language and the browser's header down to "zh" or "en"; ShareDownloadPage uses
 * that code to pick one of two constant word tables and splices its words, with the escaped id and
 * address, into fixed HTML. The page's image addresses start with kShareAssetPath, and
 * FindShareAsset looks the art up by the name that follows it.
 */
#include "server/http/share_page.h"

#include "server/http/http_text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace qv::server {

// An exact, case-sensitive match. The pointer leads into the list ShareAssets() returns by
// reference, so nothing is copied and the caller does not own it; null means no such name.
const ShareAsset* FindShareAsset(std::string_view name) {
  for (const auto& asset : ShareAssets())
    if (asset.name == name) return &asset;
  return nullptr;
}

namespace {

// The page's words; Chinese is the page as it always was.
struct PageWords {
  // These go into the page unescaped, which is how the heading can hold a <br>; any new text must
  // already be valid HTML. Both tables below fill the fields by position, so a change of order
  // here has to be made there too.
  std::string_view htmlLang, title, heading, invite, invite2, points[3], download, play, note;
};

// `invite` ends and `invite2` begins with a space because the page puts the id between them
// without adding any.
constexpr PageWords kChinese{
    "zh-CN",
    "Quivra 弓箭对决 - 魔性小游戏再度来袭，欢迎来战！",
    "魔性小游戏再度来袭，<br>欢迎来战！",
    "好友 ",
    " 邀请你：和我一起来玩游戏吧!",
    {"拖动拉弓，松手放箭，一箭爆头伤害翻倍", "闯关、无尽、打鸟、射苹果，随心玩",
     "在线一对一对决，冲上排行榜"},
    "立即下载",
    "立即试玩",
    "免费下载 · 安卓手机可玩",
};

constexpr PageWords kEnglish{
    "en",
    "Quivra Bow Duel - The addictive little game is back. Come and fight!",
    "The addictive little game is back.<br>Come and fight!",
    "Your friend ",
    " invites you: come and play with me!",
    {"Drag to draw, let go to shoot: a headshot does double damage",
     "Levels, endless, bird hunting and apple shooting",
     "One-on-one duels online, up the rankings"},
    "Download",
    "Play now",
    "Free download · for Android phones",
};

}  // namespace

// For "fr;q=0.5, zh-CN;q=0.9" the second item wins with 0.9, its primary part is "zh", and the
// page is Chinese. "en-US,en;q=0.9" gives "en", as a missing q counts as 1.
std::string_view SharePageLanguage(std::string_view linkLang, std::string_view acceptLanguage) {
  // Only these exact spellings count; "EN" or "zh-CN" in the link falls through to the header. The
  // view returned here points into the caller's text, while the later returns are literals.
  if (linkLang == "en" || linkLang == "zh") return linkLang;
  // The most wanted of the browser's languages decides: Chinese for Chinese, English for
  // any other; with none named (or only "*"), the page stays Chinese.
  std::string_view best;
  // With the strict comparison below, a start of 0 means an item with q=0 never wins, and of equal
  // weights the first one stays.
  double bestQ = 0;
  for (std::size_t at = 0; at <= acceptLanguage.size();) {
    // find gives npos, the largest size_t, after the last comma, so min turns it into the end of
    // the text. `at` then becomes size + 1 and the loop ends.
    std::size_t end = std::min(acceptLanguage.find(',', at), acceptLanguage.size());
    std::string_view item = acceptLanguage.substr(at, end - at);
    at = end + 1;
    std::size_t semi = item.find(';');
    std::string_view tag = item.substr(0, semi);
    while (!tag.empty() && (tag.front() == ' ' || tag.front() == '\t')) tag.remove_prefix(1);
    while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t')) tag.remove_suffix(1);
    double q = 1;
    if (semi != std::string_view::npos) {
      std::string_view params = item.substr(semi + 1);
      std::size_t qAt = params.find("q=");
      if (qAt != std::string_view::npos) {
        // strtod needs a terminated string, hence the copy; five characters are enough for a full
        // weight such as "0.875".
        std::string digits(params.substr(qAt + 2, 5));
        char* stop = nullptr;
        q = std::strtod(digits.c_str(), &stop);
        // No number at all, or one below 0 or above 1, drops the item rather than letting it win.
        if (stop == digits.c_str() || q < 0 || q > 1) q = 0;
      }
    }
    if (tag.empty() || q <= bestQ) continue;
    best = tag, bestQ = q;
  }
  if (best.empty() || best == "*") return "zh";
  // Only the part before the first hyphen decides, so "zh-TW" and "zh-Hans-CN" are both Chinese.
  // Without a hyphen the whole tag is taken.
  std::string primary(best.substr(0, best.find('-')));
  for (char& c : primary) c = char(std::tolower(static_cast<unsigned char>(c)));
  return primary == "zh" ? "zh" : "en";
}

// The id is used twice, as text and inside the play link's query. HtmlEscape covers the markup but
// does no percent-encoding, so the id must be validated before the call.
std::string ShareDownloadPage(std::string_view userId, std::string_view downloadUrl,
                              std::string_view lang) {
  const PageWords& w = lang == "en" ? kEnglish : kChinese;
  const std::string id = HtmlEscape(userId);
  const std::string url = HtmlEscape(downloadUrl);
  const std::string assets(kShareAssetPath);
  std::string page;
  page.reserve(6000);
  // Each raw literal ends at the first parenthesis followed by a quote. In the background rule the
  // literal therefore stops after "url(", and the one after the asset path supplies the closing
  // parenthesis. Keep that pair of characters out of the page text itself.
  page += R"(<!DOCTYPE html>
<html lang=")" + std::string(w.htmlLang) + R"(">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1, viewport-fit=cover">
<meta name="theme-color" content="#6FB1DE">
<title>)" + std::string(w.title) + R"(</title>
<style>
*{box-sizing:border-box;margin:0;padding:0}
html,body{height:100%}
body{font-family:"PingFang SC","Hiragino Sans GB","Microsoft YaHei","WenQuanYi Micro Hei",sans-serif;
color:#1E1E24;background:#D3ECF5 url()" +
          assets + R"(background.svg) center top/cover no-repeat fixed;
display:flex;justify-content:center;min-height:100vh}
main{width:100%;max-width:480px;padding:28px 20px calc(28px + env(safe-area-inset-bottom));
display:flex;flex-direction:column;align-items:center;text-align:center}
.title{width:92%;max-width:420px;filter:drop-shadow(0 6px 0 rgba(30,30,36,.18))}
.emblem{width:46%;max-width:210px;margin:10px 0 4px;animation:bob 2.6s ease-in-out infinite}
@keyframes bob{50%{transform:translateY(-8px)}}
@media (min-aspect-ratio:1/1){.emblem{width:auto;height:15vh;min-height:96px}}
.card{width:100%;background:rgba(255,250,236,.94);border:4px solid #1E1E24;border-radius:22px;
padding:20px 18px 22px;box-shadow:0 8px 0 rgba(30,30,36,.25)}
h1{font-size:22px;line-height:1.35;margin-bottom:8px}
.invite{font-size:15px;color:#5C3A1E;margin-bottom:14px}
.invite b{color:#E0533D;letter-spacing:1px}
ul{list-style:none;text-align:left;margin:0 auto 18px;max-width:320px}
li{font-size:15px;line-height:1.5;padding:6px 0 6px 34px;position:relative}
li::before{content:"";position:absolute;left:4px;top:10px;width:18px;height:18px;border-radius:50%;
background:#F7B84B;border:3px solid #1E1E24}
.download{display:block;width:100%;padding:15px 0;border-radius:16px;border:4px solid #1E1E24;
background:linear-gradient(#FF8C00,#E0533D);color:#fff;font-size:21px;font-weight:bold;
text-decoration:none;letter-spacing:4px;box-shadow:0 6px 0 #1E1E24}
.download:active,.play:active{transform:translateY(4px);box-shadow:0 2px 0 #1E1E24}
.play{display:block;width:100%;margin-top:14px;padding:13px 0;border-radius:16px;border:4px solid #1E1E24;
background:linear-gradient(#7FD4F5,#3C8FD1);color:#fff;font-size:20px;font-weight:bold;
text-decoration:none;letter-spacing:4px;box-shadow:0 6px 0 #1E1E24}
.note{font-size:12px;color:#4B5A66;margin-top:14px}
</style>
</head>
<body>
<main>
<img class="title" src=")" +
          assets + R"(title.svg" alt="Quivra">
<img class="emblem" src=")" +
          assets + R"(emblem.svg" alt="">
<section class="card">
<h1>)" + std::string(w.heading) + R"(</h1>
<p class="invite">)" + std::string(w.invite) + "<b>" + id + "</b>" +
          std::string(w.invite2) + R"(</p>
<ul>
<li>)" + std::string(w.points[0]) + R"(</li>
<li>)" + std::string(w.points[1]) + R"(</li>
<li>)" +
          std::string(w.points[2]) + R"(</li>
</ul>
<a class="download" href=")" +
          url + R"(">)" + std::string(w.download) + R"(</a>
<a class="play" href="/play/?from=share&amp;ref=)" +
          id + R"(">)" + std::string(w.play) + R"(</a>
<p class="note">)" + std::string(w.note) + R"(</p>
</section>
</main>
</body>
</html>
)";
  return page;
}

}  // namespace qv::server
