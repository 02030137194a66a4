// Texture and Sprite resources: "Texture2D/Foo" is Foo.svg or Foo.png in a content root.
//
// A sprite covers its whole texture with the pivot at the centre and 100
// pixels per unit, unless Foo.sprite.json next to the picture says otherwise:
//   {"pivot": [0, 0], "pixelsPerUnit": 50, "rect": [x, y, width, height]}
// (rect in texture pixels from the top-left).

#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"

namespace qv {
namespace {

std::shared_ptr<Texture> DecodeTexture(AssetSource& src) {
  return Texture::Decode(src.bytes, src.file.string());
}

// Runs on the loader thread, so it reads the metadata file itself.
void ApplySpriteMetadata(const std::filesystem::path& picture, Sprite& sprite) {
  auto meta = picture.parent_path() / (picture.stem().string() + ".sprite.json");
  std::ifstream in(meta);
  if (!in) return;
  try {
    auto j = nlohmann::json::parse(in);
    if (j.contains("pivot")) {
      auto p = j["pivot"].get<std::vector<float>>();
      if (p.size() == 2)
        sprite.pivot = {p[0], p[1]};
      else
        QV_LOG_ERROR(meta.string() << ": pivot needs two numbers");
    }
    if (j.contains("pixelsPerUnit")) {
      float ppu = j["pixelsPerUnit"].get<float>();
      if (ppu > 0)
        sprite.pixelsPerUnit = ppu;
      else
        QV_LOG_ERROR(meta.string() << ": pixelsPerUnit must be positive");
    }
    if (j.contains("rect")) {
      auto r = j["rect"].get<std::vector<float>>();
      if (r.size() == 4 && r[2] > 0 && r[3] > 0)
        sprite.rect = {r[0], r[1], r[2], r[3]};
      else
        QV_LOG_ERROR(meta.string() << ": rect needs [x, y, width, height]");
    }
  } catch (const std::exception& e) {
    QV_LOG_ERROR("bad sprite metadata " << meta.string() << ": " << e.what());
  }
}

std::shared_ptr<Sprite> DecodeSprite(AssetSource& src) {
  auto texture = DecodeTexture(src);
  if (!texture) return nullptr;
  texture->path = src.path;
  auto sprite = std::make_shared<Sprite>(texture);
  ApplySpriteMetadata(src.file, *sprite);
  return sprite;
}

const bool kRegistered = [] {
  Resources::RegisterType<Texture>({{".svg", ".png"}, DecodeTexture, {}});
  Resources::RegisterType<Sprite>({{".svg", ".png"}, DecodeSprite, {}});
  return true;
}();

}  // namespace
}  // namespace qv
