/*
 * Checks AudioSource and AudioListener from the component side, with the sounds landing on the
 * Null backend's recorder. An AudioSource has plain fields that its own calls and world ticks
 * carry to the device, and world.Tick also moves playback time. Expected end times rest on the two
 * fixture clips, tone at 0.5 s and chime at 0.75 s. Device, resource roots, time scale and
 * listener settings outlive a single test, so each is put back after use.
 */
#include "engine/audio/audio_source.h"

#include <gtest/gtest.h>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_listener.h"
#include "engine/audio/null_audio_backend.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/resources.h"
#include "engine/core/time.h"
#include "engine/core/world.h"

namespace qv {
namespace {

class AudioSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Resources::SetRoots({std::string(QV_SOURCE_DIR) + "/tests/fixtures/audio"});
    ASSERT_EQ(AudioDevice::Init(AudioDevice::Backend::Null), AudioDevice::Backend::Null);
    rec = AudioDevice::Recorder();
    tone = Resources::Load<AudioClip>("AudioClip/tone");    // 0.5 s
    chime = Resources::Load<AudioClip>("AudioClip/chime");  // 0.75 s
    ASSERT_TRUE(tone && chime);
  }
  void TearDown() override {
    // Objects go first, while the device their sources play through is still open.
    world.Clear();
    AudioListener::SetPause(false);
    AudioDevice::Shutdown();
    Resources::ClearCache();
    Resources::SetRoots({});
  }

  // An active object whose source is set up before it awakes.
  AudioSource* Make(const char* name, std::shared_ptr<AudioClip> clip, bool loop,
                    bool playOnAwake = true) {
    GameObject* go = GameObject::Create(name);
    // The fields are filled while the source is detached, because attaching it to an active object
    // starts a playOnAwake clip at once. The returned pointer is borrowed: the object owns the
    // component.
    auto source = std::make_unique<AudioSource>();
    source->clip = std::move(clip);
    source->loop = loop;
    source->playOnAwake = playOnAwake;
    return static_cast<AudioSource*>(go->AttachComponent(std::move(source)));
  }

  World world;
  NullAudioBackend* rec = nullptr;
  std::shared_ptr<AudioClip> tone, chime;
};

TEST_F(AudioSourceTest, ResourcesFindWavAndOggClips) {
  EXPECT_EQ(tone->name(), "tone");
  // path is the key used for loading, relative to the root and without the file extension.
  EXPECT_EQ(tone->path, "AudioClip/tone");
  EXPECT_EQ(tone->format(), AudioClip::Format::Wav);
  EXPECT_EQ(chime->format(), AudioClip::Format::OggVorbis);
  EXPECT_FLOAT_EQ(chime->length(), 0.75f);
  LogCapture log;
  EXPECT_FALSE(Resources::Load<AudioClip>("AudioClip/broken"));
  EXPECT_TRUE(log.Contains("'broken'", LogLevel::Error));
  EXPECT_FALSE(Resources::Load<AudioClip>("AudioClip/none"));
}

TEST_F(AudioSourceTest, RegisteredWithItsFields) {
  auto c = ComponentRegistry::Create("AudioSource");
  ASSERT_TRUE(c);
  auto* source = dynamic_cast<AudioSource*>(c.get());
  ASSERT_NE(source, nullptr);
  nlohmann::json data = {{"clip", "AudioClip/chime"},
                         {"loop", true},
                         {"playOnAwake", false},
                         {"volume", 0.25},
                         {"mute", true}};
  Reflector r(data, true, nullptr);
  source->Reflect(r);
  EXPECT_TRUE(r.errors().empty());
  // An empty list means each key in data was claimed by a field, so a renamed field would show up
  // here.
  EXPECT_TRUE(r.UnknownKeys().empty());
  // Compares addresses: loading by path hands back the same cached clip that SetUp got.
  EXPECT_EQ(source->clip, chime);
  EXPECT_TRUE(source->loop);
  EXPECT_FALSE(source->playOnAwake);
  EXPECT_FLOAT_EQ(source->volume, 0.25f);
  EXPECT_TRUE(source->mute);
  EXPECT_TRUE(ComponentRegistry::Find("AudioListener"));
}

TEST_F(AudioSourceTest, PlayOnAwakeEndsAfterTheClipInUnscaledTime) {
  AudioSource* s = Make("Bow", tone, false);
  ASSERT_EQ(rec->Events().size(), 1u);
  EXPECT_EQ(rec->Events()[0].clip, "tone");
  EXPECT_EQ(rec->Events()[0].sourceLabel, "Bow");
  EXPECT_TRUE(s->isPlaying());

  Time::SetTimeScale(0);  // a paused game still hears its sounds end
  // Ticks of 0.2 s add up to 0.4 s, still inside the 0.5 s tone, and the third one passes its end
  // at 0.6 s.
  world.Tick(0.2f);
  world.Tick(0.2f);
  EXPECT_TRUE(s->isPlaying());
  world.Tick(0.2f);
  EXPECT_FALSE(s->isPlaying());
  // The scale is global and TearDown does not reset it.
  Time::SetTimeScale(1);
}

TEST_F(AudioSourceTest, ListenerPauseHoldsClips) {
  AudioSource* s = Make("Bow", tone, false);
  world.Tick(0.25f);
  AudioListener::SetPause(true);
  EXPECT_TRUE(AudioListener::pause());
  // This full second must not count: 0.25 + 0.2 = 0.45 s is still within the tone, and one more
  // 0.1 s reaches 0.55 s.
  for (int i = 0; i < 10; ++i) world.Tick(0.1f);
  EXPECT_TRUE(s->isPlaying());
  AudioListener::SetPause(false);
  world.Tick(0.2f);
  EXPECT_TRUE(s->isPlaying());
  world.Tick(0.1f);
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioSourceTest, OneShotsOverlapALoopAndStopWithIt) {
  AudioSource* music = Make("Music", chime, true);
  // With no clip, playOnAwake starts nothing, so the four voices are the loop and three one-shots.
  AudioSource* sfx = Make("Sfx", nullptr, false);
  music->PlayOneShot(tone);
  sfx->PlayOneShot(tone, 0.5f);
  sfx->PlayOneShot(tone, 0.5f);
  auto voices = rec->ActiveVoices();
  ASSERT_EQ(voices.size(), 4u);
  EXPECT_TRUE(voices[0].loop);
  EXPECT_EQ(voices[0].sourceLabel, "Music");
  EXPECT_EQ(voices[1].sourceLabel, "Music");
  EXPECT_TRUE(voices[1].oneShot);
  EXPECT_EQ(voices[2].sourceLabel, "Sfx");
  EXPECT_NE(voices[0].source, voices[2].source);

  for (int i = 0; i < 6; ++i) world.Tick(0.1f);  // the one-shots ran out, the loop did not
  EXPECT_EQ(rec->ActiveVoices().size(), 1u);
  EXPECT_TRUE(music->isPlaying());
  EXPECT_FALSE(sfx->isPlaying());

  // The first one-shot has run out, so a new one is started to show that Stop ends it along with
  // the loop.
  music->PlayOneShot(tone);
  music->Stop();
  EXPECT_FALSE(music->isPlaying());
  EXPECT_EQ(rec->ActiveVoiceCount(), 0u);
}

TEST_F(AudioSourceTest, VolumeAndMuteFollowTheFields) {
  AudioSource* s = Make("Music", chime, true);
  s->volume = 0.5f;
  // A changed field reaches a voice that is already running with the tick.
  world.Tick(0.1f);
  EXPECT_FLOAT_EQ(rec->ActiveVoices().at(0).volume, 0.5f);
  s->mute = true;
  // No tick follows the change to mute, so PlayOneShot itself has to pass the fields on; that
  // silences the running loop as well as the new voice.
  s->PlayOneShot(tone, 0.5f);
  auto voices = rec->ActiveVoices();
  ASSERT_EQ(voices.size(), 2u);
  EXPECT_FLOAT_EQ(voices[0].volume, 0.0f);
  EXPECT_FLOAT_EQ(voices[1].volume, 0.0f);
  EXPECT_TRUE(s->isPlaying());  // muted, still running
  AudioListener::SetVolume(0.3f);
  EXPECT_FLOAT_EQ(rec->masterVolume(), 0.3f);
  // Restored by hand, since TearDown resets only the listener's pause.
  AudioListener::SetVolume(1.0f);
}

TEST_F(AudioSourceTest, DeactivatingOrDestroyingStopsTheSound) {
  AudioSource* a = Make("A", chime, true);
  AudioSource* b = Make("B", chime, true);
  a->gameObject()->SetActive(false);
  EXPECT_FALSE(a->isPlaying());
  EXPECT_TRUE(b->isPlaying());

  LogCapture log;
  a->Play();  // disabled: refused with a warning
  EXPECT_FALSE(a->isPlaying());
  EXPECT_TRUE(log.Contains("disabled AudioSource", LogLevel::Warning));

  a->gameObject()->SetActive(true);  // playOnAwake starts it again
  EXPECT_TRUE(a->isPlaying());

  Destroy(b->gameObject());
  // The sound of a destroyed object is checked only after a tick has run.
  world.Tick(0.1f);
  ASSERT_EQ(rec->ActiveVoices().size(), 1u);
  EXPECT_EQ(rec->ActiveVoices()[0].sourceLabel, "A");
}

}  // namespace
}  // namespace qv
