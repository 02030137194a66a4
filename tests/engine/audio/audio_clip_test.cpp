/*
 * Checks that AudioClip takes format, rate, channel count and length from WAV and Ogg Vorbis
 * bytes, and that unusable bytes give an empty result with an error log line. Fixtures are read
 * whole, damaged in memory and passed to Decode, while LoadFile is tried on paths. The last test
 * decodes what WavWriter encodes. A LogCapture has to exist before the call whose log lines are
 * examined.
 */
#include "engine/audio/audio_clip.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/audio/wav_writer.h"
#include "engine/core/log.h"

namespace qv {
namespace {

std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/tests/fixtures/audio/AudioClip/" + name,
                   std::ios::binary);
  // A file that fails to open yields an empty vector here, so a test that indexes into the bytes
  // must check the size first.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AudioClip, ReadsWavAndOggHeaders) {
  auto wav =
      AudioClip::LoadFile(std::string(QV_SOURCE_DIR) + "/tests/fixtures/audio/AudioClip/tone.wav");
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->name(), "tone");
  EXPECT_EQ(wav->format(), AudioClip::Format::Wav);
  EXPECT_EQ(wav->frequency(), 22050);
  EXPECT_EQ(wav->channels(), 2);
  // samples() counts frames, not single values: 11025 stereo frames at 22050 Hz last 0.5 s.
  EXPECT_EQ(wav->samples(), 11025);
  EXPECT_FLOAT_EQ(wav->length(), 0.5f);

  auto ogg = AudioClip::Decode("tone", ReadFixture("chime.ogg"));
  ASSERT_TRUE(ogg);
  EXPECT_EQ(ogg->format(), AudioClip::Format::OggVorbis);
  EXPECT_EQ(ogg->frequency(), 44100);
  EXPECT_EQ(ogg->channels(), 1);
  EXPECT_EQ(ogg->samples(), 33075);
  EXPECT_FLOAT_EQ(ogg->length(), 0.75f);
}

TEST(AudioClip, BrokenFileIsEmptyWithALogLine) {
  LogCapture log;
  EXPECT_FALSE(AudioClip::LoadFile(std::string(QV_SOURCE_DIR) +
                                   "/tests/fixtures/audio/AudioClip/broken.wav"));
  EXPECT_TRUE(log.Contains("broken", LogLevel::Error));
  log.Clear();
  EXPECT_FALSE(
      AudioClip::LoadFile(std::string(QV_SOURCE_DIR) + "/tests/fixtures/audio/AudioClip/none.wav"));
  EXPECT_TRUE(log.Contains("none.wav", LogLevel::Error));
}

TEST(AudioClip, RejectsDamagedData) {
  const auto wav = ReadFixture("tone.wav");
  const auto ogg = ReadFixture("chime.ogg");
  // These sizes keep each offset and cut in the table below inside the data.
  ASSERT_GT(wav.size(), 44u);
  ASSERT_GT(ogg.size(), 200u);
  // b is taken by value, so each case damages its own copy and calls can be nested, as for the two
  // channel bytes 22 and 23.
  auto with = [](std::vector<uint8_t> b, size_t at, uint8_t v) {
    b[at] = v;
    return b;
  };
  auto cut = [](const std::vector<uint8_t>& b, size_t n) {
    return std::vector<uint8_t>(b.begin(), b.begin() + long(n));
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"text", {'h', 'e', 'l', 'l', 'o'}},
      {"WAVE tag", with(wav, 8, 'X')},
      {"header only", cut(wav, 20)},
      {"no channels", with(with(wav, 22, 0), 23, 0)},
      {"unknown encoding", with(wav, 20, 0x55)},
      {"no data chunk", with(wav, 36, 'x')},
      {"Ogg byte flipped", with(ogg, 100, uint8_t(ogg[100] ^ 0x40))},
      {"Ogg cut mid page", cut(ogg, ogg.size() - 10)},
  };
  for (auto& c : cases) {
    LogCapture log;
    EXPECT_FALSE(AudioClip::Decode("bad", c.bytes)) << c.what;
    EXPECT_TRUE(log.Contains("audio clip 'bad'", LogLevel::Error)) << c.what;
  }
}

TEST(AudioClip, WavWithCutDataKeepsWhatIsThere) {
  auto wav = ReadFixture("tone.wav");
  wav.resize(44 + 4 * 5512);  // half the frames of the stereo 16-bit data
  LogCapture log;
  auto clip = AudioClip::Decode("half", wav);
  ASSERT_TRUE(clip);
  // The clip reports the frames that are left, 5512 of 11025, rather than the size still written
  // in the header.
  EXPECT_EQ(clip->samples(), 5512);
  EXPECT_TRUE(log.Contains("data chunk", LogLevel::Warning));
}

TEST(WavWriter, WritesPcmThatDecodes) {
  std::vector<float> samples = {0.0f, 0.5f, -0.5f, 2.0f, -2.0f, 1.0f};
  auto bytes = WavWriter::Encode(samples, 8000, 2);
  ASSERT_EQ(bytes.size(), 44u + samples.size() * 2);
  // Joins two little-endian bytes, low one first; the cast to int16_t brings back the sign.
  auto sample = [&](size_t i) { return int16_t(bytes[44 + 2 * i] | (bytes[45 + 2 * i] << 8)); };
  // With full scale at 32767, as the clipped values show, 0.5 gives 16383.5 and rounds to 16384.
  EXPECT_EQ(sample(1), 16384);
  EXPECT_EQ(sample(3), 32767);  // clipped
  EXPECT_EQ(sample(4), -32767);
  auto clip = AudioClip::Decode("written", bytes);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->channels(), 2);
  // Six interleaved values over two channels make 3 frames.
  EXPECT_EQ(clip->samples(), 3);
  EXPECT_EQ(clip->frequency(), 8000);
}

}  // namespace
}  // namespace qv
