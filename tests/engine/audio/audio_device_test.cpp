/*
 * Drives AudioDevice through its static calls and checks what reaches the backend. The NullAudio
 * tests read a recorder that lists start and stop events, and playback time moves there only by
 * the seconds given to Update. The other tests cover the fallback to Null, use before Init, and
 * SDL's mixer on its dummy driver. The device is shared by the whole process, so a test that opens
 * it must also shut it down.
 */
#include "engine/audio/audio_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "engine/audio/audio_clip.h"
#include "engine/audio/null_audio_backend.h"
#include "engine/audio/wav_writer.h"
#include "engine/core/log.h"

namespace qv {
namespace {

std::shared_ptr<AudioClip> Clip(const std::string& name, float seconds) {
  // The length holds only if Encode writes one channel by default: 0.25 s becomes 2000 samples at
  // 8000 Hz.
  std::vector<float> silence(size_t(seconds * 8000), 0.0f);
  return AudioClip::Decode(name, WavWriter::Encode(silence, 8000));
}

std::shared_ptr<AudioClip> Fixture(const char* file) {
  return AudioClip::LoadFile(std::string(QV_SOURCE_DIR) + "/tests/fixtures/audio/AudioClip/" +
                             file);
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied into a string because setenv may invalidate the pointer from getenv. If the variable
    // was not set, old_ stays empty and the destructor unsets it again.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Kept as a pointer, not copied, so the name must outlive this object; the tests pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

class NullAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on the wrong
    // backend or with a null rec.
    ASSERT_EQ(AudioDevice::Init(AudioDevice::Backend::Null), AudioDevice::Backend::Null);
    rec = AudioDevice::Recorder();
    ASSERT_NE(rec, nullptr);
  }
  void TearDown() override {
    AudioDevice::SetPaused(false);
    AudioDevice::Shutdown();
  }
  // Borrowed from AudioDevice and fetched again after each Init; the fixture never deletes it.
  NullAudioBackend* rec = nullptr;
};

TEST_F(NullAudio, RecordsWhichSourcePlayedWhat) {
  auto music = Clip("theme", 2.0f);
  auto shot = Clip("shoot", 0.25f);
  uint32_t a = AudioDevice::CreateSource("Bow");
  uint32_t b = AudioDevice::CreateSource("Hud");

  EXPECT_TRUE(AudioDevice::Play(a, music, true));
  AudioDevice::Update(0.1);
  EXPECT_TRUE(AudioDevice::PlayOneShot(a, shot));
  EXPECT_TRUE(AudioDevice::PlayOneShot(a, shot));  // overlaps the first
  EXPECT_TRUE(AudioDevice::PlayOneShot(b, shot, 0.5f));
  // The looping main clip and two one-shots make 3, since a one-shot does not replace what the
  // source already plays.
  EXPECT_EQ(AudioDevice::VoiceCount(a), 3);
  EXPECT_EQ(AudioDevice::VoiceCount(b), 1);

  ASSERT_EQ(rec->Events().size(), 4u);
  const AudioEvent& loop = rec->Events()[0];
  EXPECT_EQ(loop.kind, AudioEvent::Kind::Start);
  EXPECT_EQ(loop.clip, "theme");
  EXPECT_EQ(loop.source, a);
  EXPECT_EQ(loop.sourceLabel, "Bow");
  EXPECT_TRUE(loop.loop);
  EXPECT_FALSE(loop.oneShot);
  // Index 3 follows from the call order: theme, two shots on a, then the one on b. Its time is 0.1
  // because the Update came before the one-shots.
  const AudioEvent& other = rec->Events()[3];
  EXPECT_EQ(other.source, b);
  EXPECT_TRUE(other.oneShot);
  EXPECT_FALSE(other.loop);
  EXPECT_FLOAT_EQ(other.volume, 0.5f);
  EXPECT_DOUBLE_EQ(other.time, 0.1);

  // Stop silences everything on its own source and nothing else.
  rec->Clear();
  AudioDevice::Stop(a);
  ASSERT_EQ(rec->Events().size(), 3u);
  for (const auto& e : rec->Events()) {
    EXPECT_EQ(e.kind, AudioEvent::Kind::Stop);
    EXPECT_EQ(e.source, a);
  }
  EXPECT_FALSE(AudioDevice::IsPlaying(a));
  EXPECT_EQ(AudioDevice::VoiceCount(a), 0);
  EXPECT_EQ(AudioDevice::VoiceCount(b), 1);
}

TEST_F(NullAudio, PlayRestartsTheMainClip) {
  auto first = Clip("first", 1.0f);
  auto second = Clip("second", 1.0f);
  uint32_t s = AudioDevice::CreateSource();
  AudioDevice::Play(s, first, false);
  AudioDevice::Play(s, second, false);
  // Start of first, stop of first, start of second: the old main clip is ended before the new one
  // begins.
  ASSERT_EQ(rec->Events().size(), 3u);
  EXPECT_EQ(rec->Events()[1].kind, AudioEvent::Kind::Stop);
  EXPECT_EQ(rec->Events()[1].clip, "first");
  EXPECT_EQ(rec->Events()[2].clip, "second");
  EXPECT_EQ(AudioDevice::VoiceCount(s), 1);
}

TEST_F(NullAudio, NonLoopingClipStopsPlayingAfterItsLength) {
  auto clip = Clip("hit", 0.5f);
  auto music = Clip("theme", 0.5f);
  uint32_t once = AudioDevice::CreateSource();
  uint32_t looped = AudioDevice::CreateSource();
  AudioDevice::Play(once, clip, false);
  AudioDevice::Play(looped, music, true);
  EXPECT_TRUE(AudioDevice::IsPlaying(once));
  AudioDevice::Update(0.3);
  EXPECT_TRUE(AudioDevice::IsPlaying(once));

  // A pause stops the clock: the clip is held, not used up.
  AudioDevice::SetPaused(true);
  AudioDevice::Update(5.0);
  EXPECT_TRUE(AudioDevice::IsPlaying(once));
  AudioDevice::SetPaused(false);

  // Only 0.3 + 0.25 = 0.55 s counts against the 0.5 s clip, as the 5 s spent paused are left out.
  AudioDevice::Update(0.25);
  EXPECT_FALSE(AudioDevice::IsPlaying(once));
  EXPECT_EQ(AudioDevice::VoiceCount(once), 0);
  EXPECT_TRUE(AudioDevice::IsPlaying(looped));
  AudioDevice::Update(10.0);
  EXPECT_TRUE(AudioDevice::IsPlaying(looped));
}

TEST_F(NullAudio, OneShotsDoNotCountAsPlaying) {
  uint32_t s = AudioDevice::CreateSource();
  AudioDevice::PlayOneShot(s, Clip("click", 0.1f));
  // IsPlaying follows the main clip alone, so VoiceCount is what shows that a one-shot is running.
  EXPECT_FALSE(AudioDevice::IsPlaying(s));
  EXPECT_EQ(AudioDevice::VoiceCount(s), 1);
}

TEST_F(NullAudio, VolumeAndMuteReachTheVoices) {
  uint32_t s = AudioDevice::CreateSource();
  AudioDevice::SetSourceVolume(s, 0.8f, false);
  AudioDevice::PlayOneShot(s, Clip("a", 1.0f), 0.5f);
  AudioDevice::SetSourceVolume(s, 0.8f, true);
  AudioDevice::PlayOneShot(s, Clip("b", 1.0f));
  ASSERT_EQ(rec->Events().size(), 2u);
  // Source volume and one-shot volume are multiplied: 0.8 * 0.5 = 0.4. The event keeps the value
  // from its start, so muting the source afterwards does not change it.
  EXPECT_FLOAT_EQ(rec->Events()[0].volume, 0.4f);
  EXPECT_FLOAT_EQ(rec->Events()[1].volume, 0.0f);
  // Muted sounds still run, so isPlaying and timing are unchanged.
  EXPECT_EQ(AudioDevice::VoiceCount(s), 2);
}

TEST_F(NullAudio, DestroyedSourceStopsItsSounds) {
  uint32_t s = AudioDevice::CreateSource();
  AudioDevice::Play(s, Clip("theme", 1.0f), true);
  AudioDevice::DestroySource(s);
  EXPECT_EQ(rec->ActiveVoiceCount(), 0u);
  LogCapture log;
  // The caller still holds the old number, but a destroyed source refuses to play and logs a
  // warning.
  EXPECT_FALSE(AudioDevice::Play(s, Clip("theme", 1.0f), true));
  EXPECT_TRUE(log.Contains("no source", LogLevel::Warning));
}

TEST(AudioDevice, FallsBackToNullWithoutADevice) {
  // Has to be set before Init, when SDL picks its driver.
  ScopedEnv driver("SDL_AUDIODRIVER", "qv_no_such_driver");
  LogCapture log;
  EXPECT_EQ(AudioDevice::Init(AudioDevice::Backend::Auto), AudioDevice::Backend::Null);
  EXPECT_NE(AudioDevice::Recorder(), nullptr);
  EXPECT_TRUE(log.Contains("sound is off"));
  AudioDevice::Shutdown();
  // Asking for Sdl by name ends on the same fallback as Auto, but here the message must be at
  // error level.
  EXPECT_EQ(AudioDevice::Init(AudioDevice::Backend::Sdl), AudioDevice::Backend::Null);
  EXPECT_TRUE(log.Contains("sound is off", LogLevel::Error));
  AudioDevice::Shutdown();
}

TEST(AudioDevice, UseBeforeInitPlaysOnTheNullBackend) {
  // Closes whatever an earlier test left open, so that CreateSource below runs without an Init.
  AudioDevice::Shutdown();
  LogCapture log;
  uint32_t s = AudioDevice::CreateSource();
  EXPECT_TRUE(AudioDevice::PlayOneShot(s, Clip("early", 0.2f)));
  EXPECT_EQ(AudioDevice::Active(), AudioDevice::Backend::Null);
  EXPECT_TRUE(log.Contains("before AudioDevice::Init", LogLevel::Warning));
  AudioDevice::Shutdown();
}

// The real mixer on SDL's dummy driver: channels, overlap, stop.
TEST(SdlAudio, PlaysOverlappingVoicesOnMixerChannels) {
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  if (AudioDevice::Init(AudioDevice::Backend::Sdl) != AudioDevice::Backend::Sdl) {
    // Init may have fallen back to Null and left that backend open, so it is closed before the
    // skip. GTEST_SKIP returns from the test, and driver still restores the variable.
    AudioDevice::Shutdown();
    GTEST_SKIP() << "SDL's dummy audio driver did not open";
  }
  auto wav = Fixture("tone.wav");
  auto ogg = Fixture("chime.ogg");
  ASSERT_TRUE(wav && ogg);
  EXPECT_TRUE(AudioDevice::Prepare(*wav));
  EXPECT_TRUE(AudioDevice::Prepare(*ogg));
  uint32_t s = AudioDevice::CreateSource("sdl");
  EXPECT_TRUE(AudioDevice::Play(s, wav, true));
  EXPECT_TRUE(AudioDevice::PlayOneShot(s, ogg));
  EXPECT_TRUE(AudioDevice::PlayOneShot(s, ogg));
  EXPECT_TRUE(AudioDevice::IsPlaying(s));
  EXPECT_EQ(AudioDevice::VoiceCount(s), 3);
  AudioDevice::Stop(s);
  EXPECT_FALSE(AudioDevice::IsPlaying(s));
  EXPECT_EQ(AudioDevice::VoiceCount(s), 0);

  // A clip whose header is fine but whose data SDL_mixer rejects fails to
  // play, with a log line, instead of crashing.
  auto bytes = wav->bytes();
  // bytes is a copy, so wav keeps its own header. Two channels of 12-bit samples, each stored in 2
  // bytes, give the block size of 4 set at offset 32.
  bytes[34] = 12;  // 12-bit PCM: a block size our header check accepts, SDL does not
  bytes[32] = 4;
  auto odd = AudioClip::Decode("odd", bytes);
  ASSERT_TRUE(odd);
  LogCapture log;
  EXPECT_FALSE(AudioDevice::Play(s, odd, false));
  EXPECT_TRUE(log.Contains("'odd'", LogLevel::Error));
  AudioDevice::DestroySource(s);
  AudioDevice::Shutdown();
}

}  // namespace
}  // namespace qv
