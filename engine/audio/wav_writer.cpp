/*
 * Builds a whole WAV image in memory, then saves it in one write. Encode appends the 44-byte
 * header field by field and the samples after it, using small helpers that push bytes onto the
 * vector; Write adds only the file handling.
 */
#include "engine/audio/wav_writer.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "engine/core/log.h"

namespace qv {
namespace {

// Low byte first, as RIFF requires whatever the host's byte order; bits above the lowest 16 are
// dropped.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}
void PutTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(tag[i]));
}

}  // namespace

std::vector<uint8_t> WavWriter::Encode(const std::vector<float>& samples, int sampleRate,
                                       int channels) {
  channels = std::max(1, channels);
  // Integer division drops an incomplete last frame: 5 stereo samples make 2 frames, so 4 are
  // written.
  const uint32_t frames = uint32_t(samples.size() / size_t(channels));
  const uint32_t dataBytes = frames * uint32_t(channels) * 2;
  std::vector<uint8_t> out;
  out.reserve(44 + dataBytes);
  PutTag(out, "RIFF");
  // The RIFF size leaves out its own tag and size field: 44 - 8 = 36.
  Put32(out, 36 + dataBytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, uint32_t(channels));
  Put32(out, uint32_t(sampleRate));
  Put32(out, uint32_t(sampleRate) * uint32_t(channels) * 2);
  Put16(out, uint32_t(channels) * 2);
  Put16(out, 16);
  PutTag(out, "data");
  Put32(out, dataBytes);
  for (size_t i = 0; i < size_t(frames) * size_t(channels); ++i) {
    float s = std::clamp(samples[i], -1.0f, 1.0f);
    Put16(out, uint16_t(int16_t(std::lround(s * 32767.0f))));
  }
  return out;
}

bool WavWriter::Write(const std::string& path, const std::vector<float>& samples, int sampleRate,
                      int channels) {
  std::vector<uint8_t> bytes = Encode(samples, sampleRate, channels);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  out.close();
  // Checked after close, because buffered bytes may fail only when flushed.
  if (!out) {
    QV_LOG_ERROR("cannot write WAV file " << path);
    return false;
  }
  return true;
}

}  // namespace qv
