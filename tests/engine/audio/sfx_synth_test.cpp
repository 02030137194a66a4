/*
 * Tests SfxSynth::Render, which turns layered wave parameters into float samples, and the
 * quivra-sfx command-line tool. The render tests check level, start and end, repeatability and
 * empty cases, then send a result through WavWriter and AudioClip. The SfxTool tests run the built
 * program in a shell and judge it by exit status and the files it leaves in a temporary directory;
 * they are skipped when the program is not there.
 */
#include "engine/audio/sfx_synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/audio/audio_clip.h"
#include "engine/audio/wav_writer.h"

namespace qv {
namespace {

// Root mean square of s over [from, to). The range must not be empty, or the division is by zero,
// and to may not exceed the size.
float Rms(const std::vector<float>& s, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
  return float(std::sqrt(sum / double(to - from)));
}

SfxParams EveryWave() {
  SfxParams p;
  p.duration = 0.4f;
  p.peak = 0.7f;
  p.drive = 1.5f;
  p.seed = 11;
  for (SfxWave w : {SfxWave::Sine, SfxWave::Triangle, SfxWave::Square, SfxWave::Saw, SfxWave::Noise,
                    SfxWave::Pluck}) {
    // A new layer each round, so fields not set below keep their defaults.
    SfxLayer l;
    l.wave = w;
    l.freqStart = 600;
    l.freqEnd = 150;
    l.decay = 0.3f;
    l.jitter = 0.3f;
    l.filter = w == SfxWave::Noise ? SfxFilter::BandPass : SfxFilter::LowPass;
    l.cutoffStart = 4000;
    l.cutoffEnd = 500;
    l.resonance = 2.0f;
    p.layers.push_back(l);
  }
  return p;
}

TEST(SfxSynth, RendersAClickFreeSoundAtItsPeak) {
  SfxParams p = EveryWave();
  auto s = SfxSynth::Render(p, 22050);
  // 0.4 s at 22050 Hz is 8820 samples.
  ASSERT_EQ(s.size(), size_t(0.4 * 22050));
  float peak = 0;
  for (float v : s) {
    ASSERT_TRUE(std::isfinite(v));
    peak = std::max(peak, std::abs(v));
  }
  // Six summed layers with drive still end up at the requested peak, so the level has to be set on
  // the finished mix.
  EXPECT_NEAR(peak, 0.7f, 1e-4f);
  EXPECT_EQ(s.back(), 0.0f);              // faded out: no click when the clip ends
  EXPECT_LT(std::abs(s.front()), 0.05f);  // attack starts from silence
  // The envelope falls: the tail is much quieter than the start.
  EXPECT_LT(Rms(s, s.size() * 8 / 10, s.size()), 0.1f * Rms(s, 0, s.size() / 10));
}

TEST(SfxSynth, IsDeterministicPerSeed) {
  SfxParams p = EveryWave();
  auto a = SfxSynth::Render(p);
  // Equal value for value, so nothing outside the parameters, such as shared random state, may
  // affect a render.
  EXPECT_EQ(a, SfxSynth::Render(p));
  p.seed = 12;
  EXPECT_NE(a, SfxSynth::Render(p));
}

TEST(SfxSynth, SilenceAndZeroLengthStayEmpty) {
  SfxParams p;
  p.duration = 0.1f;
  auto s = SfxSynth::Render(p);  // no layers
  ASSERT_FALSE(s.empty());
  // NaN is not equal to 0, so dividing a silent mix by its zero peak would be caught here.
  for (float v : s) ASSERT_EQ(v, 0.0f);
  p.duration = 0;
  EXPECT_TRUE(SfxSynth::Render(p).empty());
}

TEST(SfxSynth, WavOfARenderDecodesToItsDuration) {
  SfxParams p = EveryWave();
  auto bytes = WavWriter::Encode(SfxSynth::Render(p, 44100), 44100);
  auto clip = AudioClip::Decode("render", bytes);
  ASSERT_TRUE(clip);
  // 0.4 s at 44100 Hz is 17640 samples, and the tolerance of 1e-4 s allows about 4 of them.
  EXPECT_NEAR(clip->length(), p.duration, 1e-4);
}

// The command-line generator, when it has been built beside the tests.
class SfxTool : public ::testing::Test {
 protected:
  void SetUp() override {
    tool = std::string(QV_BINARY_DIR) + "/quivra-sfx";
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "quivra-sfx not built";
    // The process id in the name keeps test programs that run side by side apart.
    dir = std::filesystem::temp_directory_path() /
          ("qv_sfx_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    // gtest calls TearDown after a skipped SetUp too, and dir is still empty then.
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  int Run(const std::string& args) {
    // Both output streams go to a file inside dir and are removed with it. The result is 0 only
    // when the command succeeded.
    return std::system((tool + " " + args + " > " + (dir / "out.txt").string() + " 2>&1").c_str());
  }
  static std::vector<uint8_t> Bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::string tool;
  std::filesystem::path dir;
};

TEST_F(SfxTool, WritesEveryPresetAsAValidWav) {
  ASSERT_EQ(Run("--all " + dir.string()), 0);
  int count = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    // Run leaves its out.txt in the same directory.
    if (e.path().extension() != ".wav") continue;
    ++count;
    auto clip = AudioClip::LoadFile(e.path().string());
    ASSERT_TRUE(clip) << e.path();
    EXPECT_EQ(clip->frequency(), 44100);
    EXPECT_GT(clip->length(), 0.02f) << e.path();
    EXPECT_LT(clip->length(), 2.0f) << e.path();
  }
  // Without a count, a directory with no WAV files would pass the loop unchecked.
  EXPECT_GE(count, 6);
  EXPECT_TRUE(std::filesystem::exists(dir / "bow_shoot.wav"));
}

TEST_F(SfxTool, DumpedParametersRenderTheSameSound) {
  auto json = (dir / "coin.json").string();
  // Calls the shell directly, because Run would send the dump to out.txt.
  ASSERT_EQ(std::system((tool + " --dump coin > " + json).c_str()), 0);
  ASSERT_EQ(Run("coin --seed 3 -o " + (dir / "a.wav").string()), 0);
  // The first argument may be a preset name or a parameter file; with the same seed both must give
  // the same bytes.
  ASSERT_EQ(Run(json + " --seed 3 -o " + (dir / "b.wav").string()), 0);
  auto a = Bytes(dir / "a.wav");
  // Rules out two missing or header-only files, which would also compare equal.
  EXPECT_GT(a.size(), 44u);
  EXPECT_EQ(a, Bytes(dir / "b.wav"));
  ASSERT_EQ(Run("coin --seed 3 --pitch 1.5 -o " + (dir / "c.wav").string()), 0);
  EXPECT_NE(a, Bytes(dir / "c.wav"));
}

TEST_F(SfxTool, RejectsBadInput) {
  EXPECT_NE(Run("no_such_preset -o " + (dir / "x.wav").string()), 0);
  EXPECT_NE(Run("coin --pitch -2"), 0);
  // The temporary stream closes at the end of the statement, so the tool sees the whole file. The
  // text is valid JSON, so the refusal has to come from its contents.
  std::ofstream(dir / "bad.json") << R"({"layers": [{"wave": "sine", "frequency": 3}]})";
  EXPECT_NE(Run((dir / "bad.json").string() + " -o " + (dir / "x.wav").string()), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "x.wav"));
}

}  // namespace
}  // namespace qv
