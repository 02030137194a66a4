/*
 * Drives Texture from encoded bytes to rasters on both of its paths: an SVG yields new rasters as
 * the draw scale moves far from a cached one, while a bitmap keeps returning the same one. The
 * scale passed to RasterFor is relative to the texture's natural size. Failed decodes are checked
 * through the null result and, for two of them, the captured log.
 */
#include "engine/render/texture.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/log.h"

namespace qv {
namespace {

const std::string kSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20" viewBox="0 0 40 20">)"
    R"(<rect width="20" height="20" fill="#ff0000"/><rect x="20" width="20" height="20" )"
    R"(fill="#0000ff"/></svg>)";

// The span borrows the string's storage, so the string has to outlive its use.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(Texture, SvgRasterisesAgainWhenDrawnMuchLargerOrSmaller) {
  auto tex = Texture::Decode(Bytes(kSvg), "Flag.svg");
  ASSERT_TRUE(tex);
  EXPECT_TRUE(tex->isVector());
  EXPECT_EQ(tex->width(), 40);
  EXPECT_EQ(tex->height(), 20);

  auto natural = tex->RasterFor(1.0f);
  EXPECT_EQ(natural->width(), 40);
  EXPECT_EQ(tex->RasterFor(1.4f), natural) << "slight magnification reuses the raster";

  // 40 * 3 gives the 120 needed here. At 3.5 the ideal width would be 140, yet the raster made for
  // 3 is close enough to be shared.
  auto big = tex->RasterFor(3.0f);
  EXPECT_NE(big, natural);
  EXPECT_GE(big->width(), 120);
  EXPECT_EQ(big->height() * 2, big->width());
  EXPECT_EQ(tex->RasterFor(3.5f), big);

  auto small = tex->RasterFor(0.25f);
  EXPECT_NE(small, natural);
  EXPECT_EQ(small->width(), 10);

  for (float s : {8.0f, 16.0f, 32.0f, 64.0f}) tex->RasterFor(s);
  EXPECT_LE(tex->CachedRasterCount(), Texture::kMaxRasters);
  // Unlimited, this scale would ask for a raster 40000 wide.
  EXPECT_LE(tex->RasterFor(1000.0f)->width(), Texture::kMaxRasterSide);
}

TEST(Texture, PixelArtHasOneRaster) {
  Image img(3, 2, Color32(10, 20, 30));
  auto tex = Texture::Decode(img.EncodePNG(), "Dot.png");
  ASSERT_TRUE(tex);
  EXPECT_FALSE(tex->isVector());
  EXPECT_EQ(tex->width(), 3);
  EXPECT_EQ(tex->height(), 2);
  EXPECT_EQ(tex->RasterFor(10.0f), tex->RasterFor(0.1f));
  EXPECT_EQ(tex->CachedRasterCount(), 1u);
}

TEST(Texture, UndecodableBytesGiveNullAndAnError) {
  // Has to exist before the Decode calls whose errors it is to collect.
  LogCapture log;
  const std::string junk = "definitely not an image";
  EXPECT_EQ(Texture::Decode(Bytes(junk), "Junk.png"), nullptr);
  EXPECT_EQ(Texture::Decode({}, "Empty.png"), nullptr);
  EXPECT_EQ(Texture::Decode(Bytes("<svg nonsense"), "Bad.svg"), nullptr);
  EXPECT_TRUE(log.Contains("Junk.png", LogLevel::Error));
  EXPECT_TRUE(log.Contains("Bad.svg", LogLevel::Error));
}

}  // namespace
}  // namespace qv
