#include "server/http/share_page.h"

#include "server/http/http_text.h"

namespace qv::server {

const ShareAsset* FindShareAsset(std::string_view name) {
  for (const auto& asset : ShareAssets())
    if (asset.name == name) return &asset;
  return nullptr;
}

std::string ShareDownloadPage(std::string_view userId, std::string_view downloadUrl) {
  const std::string id = HtmlEscape(userId);
  const std::string url = HtmlEscape(downloadUrl);
  const std::string assets(kShareAssetPath);
  std::string page;
  page.reserve(6000);
  page += R"(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1, viewport-fit=cover">
<meta name="theme-color" content="#6FB1DE">
<title>Quivra 弓箭对决 - 魔性小游戏再度来袭，欢迎来战！</title>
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
<h1>魔性小游戏再度来袭，<br>欢迎来战！</h1>
<p class="invite">好友 <b>)" +
          id + R"(</b> 邀请你：和我一起来玩游戏吧!</p>
<ul>
<li>拖动拉弓，松手放箭，一箭爆头伤害翻倍</li>
<li>闯关、无尽、打鸟、射苹果，随心玩</li>
<li>在线一对一对决，冲上排行榜</li>
</ul>
<a class="download" href=")" +
          url + R"(">立即下载</a>
<a class="play" href="/play/?from=share&amp;ref=)" +
          id + R"(">立即试玩</a>
<p class="note">免费下载 · 安卓手机可玩</p>
</section>
</main>
</body>
</html>
)";
  return page;
}

}  // namespace qv::server
