#pragma once
// CPU pixels: screen captures and decoded pictures.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "engine/render/color32.h"

namespace qv {

/// 8-bit RGBA pixels, rows stored top to bottom (the order PNG files use).
class Image {
 public:
  Image() = default;
  Image(int width, int height, Color32 fill = Color32(0, 0, 0, 0));

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ <= 0 || height_ <= 0; }

  /// Pixel by image coordinates: origin top-left, y down. Out of range reads transparent black.
  Color32 GetPixel(int x, int y) const;
  void SetPixel(int x, int y, Color32 c);
  /// Pixel by screen coordinates: origin bottom-left, y up (as the camera and input use).
  Color32 GetScreenPixel(int x, int y) const { return GetPixel(x, height_ - 1 - y); }

  /// R, G, B, A bytes, `width() * 4` per row.
  std::span<const uint8_t> bytes() const { return bytes_; }
  std::span<uint8_t> bytes() { return bytes_; }

  /// Writes a PNG file; false (logged) on failure. Safe on any thread.
  bool SavePNG(const std::filesystem::path& file) const;
  /// What a PNG file keeps of the pixels: all four channels, or colour only (24-bit).
  enum class PngChannels { RGBA, RGB };
  /// PNG file bytes; empty (logged) on failure. Safe on any thread.
  std::vector<uint8_t> EncodePNG(PngChannels channels = PngChannels::RGBA) const;
  /// Decodes PNG (or another raster format SDL_image reads); empty (logged) on failure.
  static Image Decode(std::span<const uint8_t> fileBytes);

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> bytes_;
};

}  // namespace qv
