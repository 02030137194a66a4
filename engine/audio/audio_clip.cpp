/*
 * Checks WAV and Ogg bytes by walking their containers, without decoding any audio, and keeps the
 * encoded bytes together with the rate, channel count and length found on the way. ReadInfo picks
 * the parser from the first four bytes; Decode wraps it, logs a failure and builds the clip;
 * LoadFile and the resource loader both go through Decode. The parsers report failure through a
 * bool and an error text. A registration run during static initialisation ties the two file
 * extensions to Decode, followed by a finish step that hands the clip to the audio device if one
 * is open.
 */
#include "engine/audio/audio_clip.h"

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/audio/audio_device.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"

namespace qv {
namespace {

// Values are put together byte by byte, so p needs no alignment and the host's byte order does not
// matter; the caller must have checked that the bytes exist. The bytes 0x44 0xAC give 0xAC44,
// which is 44100.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint64_t Le64(const uint8_t* p) { return uint64_t(Le32(p)) | (uint64_t(Le32(p + 4)) << 32); }

bool Tag(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

// Format tags SDL's WAV loader understands.
constexpr uint16_t kWavPcm = 0x0001;
constexpr uint16_t kWavMsAdpcm = 0x0002;
constexpr uint16_t kWavFloat = 0x0003;
constexpr uint16_t kWavAlaw = 0x0006;
constexpr uint16_t kWavMulaw = 0x0007;
constexpr uint16_t kWavImaAdpcm = 0x0011;
constexpr uint16_t kWavExtensible = 0xFFFE;

// Collects the fmt, data and fact chunks, then derives the frame count from them. info is written
// only after the last check has passed, so a failed call leaves it as it was.
bool ReadWav(const std::vector<uint8_t>& b, AudioClip::Info& info, std::string& error) {
  if (b.size() < 12 || !Tag(b.data(), "RIFF") || !Tag(b.data() + 8, "WAVE")) {
    error = "not a RIFF/WAVE file";
    return false;
  }
  const uint8_t* fmt = nullptr;
  size_t fmtSize = 0;
  size_t dataSize = 0;
  bool haveData = false;
  int64_t factSamples = -1;
  size_t pos = 12;
  while (pos + 8 <= b.size()) {
    const uint8_t* chunk = b.data() + pos;
    size_t size = Le32(chunk + 4);
    // Cannot wrap below zero, because the loop condition has just shown that the eight header
    // bytes fit.
    size_t avail = b.size() - pos - 8;
    if (Tag(chunk, "data")) {
      // A data chunk cut short still plays (SDL accepts it); trust what is there.
      if (size > avail) {
        QV_LOG_WARN("WAV data chunk declares " << size << " bytes, file holds " << avail);
        size = avail;
      }
      dataSize = size;
      haveData = true;
      // With fmt known there is nothing more to look for. If data comes first, the walk goes on
      // until fmt turns up.
      if (fmt) break;
    } else if (size > avail) {
      error = "truncated chunk";
      return false;
    } else if (Tag(chunk, "fmt ")) {
      fmt = chunk + 8;
      fmtSize = size;
    } else if (Tag(chunk, "fact") && size >= 4) {
      factSamples = Le32(chunk + 8);
    }
    // A 5-byte chunk advances pos by 8 + 5 + 1 = 14. The pad may put pos one past the end, which
    // the loop condition tolerates because it adds to pos instead of subtracting from the size.
    pos += 8 + size + (size & 1);  // chunks are padded to even sizes
  }
  if (!fmt || fmtSize < 16) {
    error = "missing fmt chunk";
    return false;
  }
  if (!haveData) {
    error = "missing data chunk";
    return false;
  }
  uint16_t tag = Le16(fmt);
  int channels = Le16(fmt + 2);
  uint32_t rate = Le32(fmt + 4);
  int blockAlign = Le16(fmt + 12);
  int bits = Le16(fmt + 14);
  if (tag == kWavExtensible) {
    if (fmtSize < 40) {
      error = "short extensible fmt chunk";
      return false;
    }
    tag = Le16(fmt + 24);  // first two bytes of the sub-format GUID
  }
  // The zero block size has to be refused here, before the divisions by blockAlign below.
  if (channels < 1 || channels > 8 || rate < 1000 || rate > 384000 || blockAlign == 0) {
    error = "bad fmt values (channels " + std::to_string(channels) + ", rate " +
            std::to_string(rate) + ")";
    return false;
  }
  int64_t frames = 0;
  switch (tag) {
    case kWavPcm:
    case kWavFloat:
    case kWavAlaw:
    case kWavMulaw:
      // For these encodings a block is one frame: 16-bit stereo needs 2 * ((16 + 7) / 8) = 4
      // bytes. The division below drops an incomplete last frame, so 10 data bytes give 2 frames.
      if (bits == 0 || blockAlign != channels * ((bits + 7) / 8)) {
        error = "inconsistent block size";
        return false;
      }
      frames = int64_t(dataSize / blockAlign);
      break;
    case kWavMsAdpcm:
    case kWavImaAdpcm: {
      // ADPCM blocks are compressed, so the byte count alone does not give frames. The fact
      // chunk's count wins; otherwise whole blocks are multiplied by the samples per block from
      // the fmt extension, 10 blocks of 505 giving 5050. With neither, frames stays 0 and the
      // check below rejects the data.
      if (factSamples >= 0) {
        frames = factSamples;
      } else if (fmtSize >= 20) {
        int perBlock = Le16(fmt + 18);
        frames = int64_t(dataSize / blockAlign) * perBlock;
      }
      break;
    }
    default: error = "unsupported WAV encoding " + std::to_string(tag); return false;
  }
  if (frames <= 0) {
    error = "no samples";
    return false;
  }
  info.format = AudioClip::Format::Wav;
  info.frequency = int(rate);
  info.channels = channels;
  info.samples = frames;
  return true;
}

// Ogg pages carry a CRC over the page with its CRC field zeroed
// (polynomial 0x04c11db7, no reflection, no final xor).
const std::array<uint32_t, 256>& OggCrcTable() {
  // A function-local static is initialised once, even when several loader threads arrive together.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      // The polynomial is folded in whenever a set bit is shifted out. For i = 1, seven plain
      // shifts bring the bit to the top and the eighth leaves the polynomial itself, so t[1] is
      // 0x04c11db7.
      for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : (r << 1);
      t[i] = r;
    }
    return t;
  }();
  return table;
}

uint32_t OggCrc(const uint8_t* p, size_t n) {
  const auto& t = OggCrcTable();
  uint32_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    // Bytes 22..25 are the stored CRC; they count as zero.
    uint8_t byte = (i >= 22 && i < 26) ? 0 : p[i];
    crc = (crc << 8) ^ t[((crc >> 24) ^ byte) & 0xff];
  }
  return crc;
}

// Validates the pages back to back and takes the length from the last usable granule position.
// Bytes after the final page fail the next "OggS" test, so trailing data rejects the stream. info
// may be partly filled when this returns false.
bool ReadOgg(const std::vector<uint8_t>& b, AudioClip::Info& info, std::string& error) {
  size_t pos = 0;
  bool first = true;
  uint32_t serial = 0;
  uint64_t preSkip = 0;
  int64_t lastGranule = -1;
  while (pos < b.size()) {
    if (b.size() - pos < 27 || !Tag(b.data() + pos, "OggS")) {
      error = "bad Ogg page at byte " + std::to_string(pos);
      return false;
    }
    const uint8_t* page = b.data() + pos;
    size_t segments = page[26];
    // The segment table must be known to fit before the loop below sums it.
    if (page[4] != 0 || b.size() - pos < 27 + segments) {
      error = "bad Ogg page header at byte " + std::to_string(pos);
      return false;
    }
    size_t body = 0;
    // The table lists the segment sizes: two entries of 255 and 10 make a body of 265 bytes and a
    // page of 27 + 2 + 265 = 294.
    for (size_t i = 0; i < segments; ++i) body += page[27 + i];
    size_t pageSize = 27 + segments + body;
    if (b.size() - pos < pageSize) {
      error = "truncated Ogg page at byte " + std::to_string(pos);
      return false;
    }
    if (OggCrc(page, pageSize) != Le32(page + 22)) {
      error = "Ogg page checksum mismatch at byte " + std::to_string(pos);
      return false;
    }
    const uint8_t* data = page + 27 + segments;
    uint32_t pageSerial = Le32(page + 14);
    // The first page decides the codec and the serial number to follow. Pages with another serial
    // are still checked for damage but do not affect the length.
    if (first) {
      first = false;
      serial = pageSerial;
      if (body >= 30 && data[0] == 1 && std::memcmp(data + 1, "vorbis", 6) == 0) {
        info.format = AudioClip::Format::OggVorbis;
        info.channels = data[11];
        info.frequency = int(Le32(data + 12));
      } else if (body >= 19 && std::memcmp(data, "OpusHead", 8) == 0) {
        // Opus granules always count 48 kHz samples, after the encoder's pre-skip.
        info.format = AudioClip::Format::OggOpus;
        info.channels = data[9];
        preSkip = Le16(data + 10);
        info.frequency = 48000;
      } else {
        error = "Ogg stream is neither Vorbis nor Opus";
        return false;
      }
      // A rate too large for int has turned negative by now and fails this test as well.
      if (info.channels < 1 || info.frequency < 1000) {
        error = "bad Ogg stream header";
        return false;
      }
    } else if (pageSerial == serial) {
      int64_t granule = int64_t(Le64(page + 6));
      if (granule >= 0) lastGranule = granule;  // -1 marks a page where no packet ends
    }
    pos += pageSize;
  }
  // For Opus, a last granule of 48312 with a pre-skip of 312 leaves 48000 frames, one second.
  // Vorbis keeps preSkip at 0. Without a usable granule, lastGranule is still -1 and the stream is
  // refused.
  int64_t frames = lastGranule - int64_t(preSkip);
  if (frames <= 0) {
    error = "Ogg stream has no audio";
    return false;
  }
  info.samples = frames;
  return true;
}

// "sfx/shoot.wav" gives "shoot" and "a.b.ogg" gives "a.b". A leading dot is not taken for an
// extension, so ".wav" stays whole.
std::string StemOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = file.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

}  // namespace

bool AudioClip::ReadInfo(const std::vector<uint8_t>& bytes, Info& info, std::string& error) {
  // The content decides, not the file extension. The size test comes first because Tag reads four
  // bytes.
  if (bytes.size() >= 4 && Tag(bytes.data(), "RIFF")) return ReadWav(bytes, info, error);
  if (bytes.size() >= 4 && Tag(bytes.data(), "OggS")) return ReadOgg(bytes, info, error);
  error = bytes.empty() ? "empty data" : "unknown sound format (expected WAV or OGG)";
  return false;
}

std::shared_ptr<AudioClip> AudioClip::Decode(std::string name, std::vector<uint8_t> bytes) {
  Info info;
  std::string error;
  // Validation has to come before the move below, which empties bytes.
  if (!ReadInfo(bytes, info, error)) {
    QV_LOG_ERROR("audio clip '" << name << "': " << error);
    return nullptr;
  }
  return std::make_shared<AudioClip>(std::move(name), info, std::move(bytes));
}

std::shared_ptr<AudioClip> AudioClip::LoadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    QV_LOG_ERROR("audio clip: cannot open " << path);
    return nullptr;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  auto clip = Decode(StemOf(path), std::move(bytes));
  // Decode has logged the reason under the bare stem; this line adds the full path.
  if (!clip) QV_LOG_ERROR("audio clip: " << path << " is not a usable sound");
  return clip;
}

AudioClip::AudioClip(std::string name, Info info, std::vector<uint8_t> bytes)
    : name_(std::move(name)), info_(info), bytes_(std::move(bytes)) {
  // Dividing as double keeps long sample counts exact until the final rounding to float. A
  // frequency of 0 leaves the length at 0.
  if (info_.frequency > 0) length_ = float(double(info_.samples) / info_.frequency);
}

namespace {

// The header check runs on the loader thread; SDL_mixer does not promise that
// its loader is thread-safe, so the conversion to the device's format waits
// for the main-thread finish step (or the first play).
[[maybe_unused]] const bool kRegistered = [] {
  // The finish step asks IsInitialized first because AudioDevice::Prepare would otherwise install
  // the null backend before Init has been called.
  Resources::RegisterType<AudioClip>(
      AssetLoader<AudioClip>{{".wav", ".ogg"},
                             [](AssetSource& src) -> std::shared_ptr<AudioClip> {
                               // Named like the file: "AudioClip/shoot" is "shoot".
                               std::string name = src.path.substr(src.path.find_last_of('/') + 1);
                               // A path without a slash is used whole as the name, since npos + 1
                               // wraps to 0.
                               auto clip = AudioClip::Decode(std::move(name), std::move(src.bytes));
                               if (clip) clip->path = src.path;
                               return clip;
                             },
                             [](AudioClip& clip) {
                               // A clip SDL_mixer cannot convert is kept: it logs once and stays
                               // silent.
                               if (AudioDevice::IsInitialized()) AudioDevice::Prepare(clip);
                               // Reports success whatever Prepare returned, so a failed conversion
                               // does not fail the load.
                               return true;
                             }});
  return true;
}();

}  // namespace

}  // namespace qv
