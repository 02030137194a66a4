// AudioManager: the mute switches, the effect pool and the music source.
#include "game/data/audio_manager.h"

#include <gtest/gtest.h>

#include "engine/audio/audio_device.h"
#include "engine/audio/null_audio_backend.h"
#include "engine/core/game_object.h"
#include "engine/core/prefs.h"
#include "engine/core/resources.h"
#include "engine/core/world.h"

namespace qv::game {
namespace {

// Each test drives a real AudioManager over the null backend and then reads what was started from
// the backend's event record.
class AudioManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The mute switches live in Prefs, so they are wiped before and after each test; a switch left
    // on by one test would silence the next.
    Prefs::DeleteAll();
    Resources::SetRoots({std::string(QV_SOURCE_DIR) + "/tests/fixtures/audio"});
    // The recorder is fetched only once the device is up. A failed assertion here also keeps the
    // test body from running with a null recorder.
    ASSERT_EQ(AudioDevice::Init(AudioDevice::Backend::Null), AudioDevice::Backend::Null);
    rec = AudioDevice::Recorder();
    tone = Resources::Load<AudioClip>("AudioClip/tone");
    chime = Resources::Load<AudioClip>("AudioClip/chime");
    ASSERT_TRUE(tone && chime);
  }
  void TearDown() override {
    // The world goes first, so the sources are destroyed while the audio device still exists.
    world.Clear();
    AudioDevice::Shutdown();
    Resources::ClearCache();
    Resources::SetRoots({});
    Prefs::DeleteAll();
  }

  AudioSource* Source(const char* name, Transform* parent) {
    auto* s = GameObject::Create(name, parent)->AddComponent<AudioSource>();
    // A source that started by itself would add a Start event no test asked for.
    s->playOnAwake = false;
    return s;
  }
  // The splash scene's set-up: three pool sources and a music source under the manager.
  AudioManager* Make() {
    // The order of the pool matters: the tests expect Sound0 to be tried before Sound1. The click
    // is the chime, which tells it apart from the tone in the record.
    GameObject* go = GameObject::Create("AudioManager");
    auto* m = go->AddComponent<AudioManager>();
    for (const char* n : {"Sound0", "Sound1", "Sound2"})
      m->SoundSourceList.emplace_back(Source(n, go->transform()));
    m->DefaultMusicSource = Source("Music", go->transform());
    m->click = chime;
    return m;
  }
  // Writes each start as source:clip plus its flags, so a one-shot chime on the first pool source
  // reads "Sound0:chime:once". Other kinds of event are left out. The record grows until
  // rec->Clear(), so a test clears it before checking a later step alone.
  std::vector<std::string> Starts() const {
    std::vector<std::string> out;
    for (const auto& e : rec->Events())
      if (e.kind == AudioEvent::Kind::Start)
        out.push_back(e.sourceLabel + ":" + e.clip + (e.oneShot ? ":once" : "") +
                      (e.loop ? ":loop" : ""));
    return out;
  }

  World world;
  NullAudioBackend* rec = nullptr;
  std::shared_ptr<AudioClip> tone, chime;
};

TEST_F(AudioManagerTest, StoredSwitchesAreOnOnlyAtExactlyOne) {
  struct Case {
    int stored;
    bool present, muted;
  };
  // The last case stores nothing, so its 0 only labels the trace; it checks that a missing key
  // means not muted.
  for (Case c : {Case{1, true, true},
                 {2, true, false},
                 {0, true, false},
                 {-1, true, false},
                 {0, false, false}}) {
    SCOPED_TRACE(c.stored);
    Prefs::DeleteAll();
    if (c.present) {
      Prefs::SetInt("SoundMute", c.stored);
      Prefs::SetInt("MusicMute", c.stored);
    }
    // Made after the values are stored, and cleared at the end of the case, because a manager made
    // beside a living one destroys itself.
    AudioManager* m = Make();
    EXPECT_EQ(m->SoundMute(), c.muted);
    EXPECT_EQ(m->MusicMute(), c.muted);
    world.Clear();
  }
}

TEST_F(AudioManagerTest, SettingASwitchStoresOneOrZero) {
  AudioManager* m = Make();
  m->SetSoundMute(true);
  m->SetMusicMute(false);
  // The fallback of -1 is neither stored value, so a key that was never written fails the check.
  EXPECT_EQ(Prefs::GetInt("SoundMute", -1), 1);
  EXPECT_EQ(Prefs::GetInt("MusicMute", -1), 0);
  EXPECT_TRUE(m->SoundMute());
  m->SetSoundMute(false);
  EXPECT_EQ(Prefs::GetInt("SoundMute", -1), 0);
}

TEST_F(AudioManagerTest, EffectsUseTheFirstFreePoolSourceOrTheFirstWhenAllAreBusy) {
  AudioManager* m = Make();
  m->PlaySoundClick();
  EXPECT_EQ(Starts(), (std::vector<std::string>{"Sound0:chime:once"}));

  // Busy means a main clip playing; one-shots leave a source free.
  m->SoundSourceList[0]->clip = tone;
  // Looping keeps the source busy however long the checks take.
  m->SoundSourceList[0]->loop = true;
  m->SoundSourceList[0]->Play();
  // Forgets the start made by Play() just above, leaving only the effect's own start.
  rec->Clear();
  m->PlaySound(chime);
  EXPECT_EQ(Starts(), (std::vector<std::string>{"Sound1:chime:once"}));

  for (auto& s : m->SoundSourceList) {
    s->clip = tone;
    s->loop = true;
    s->Play();
  }
  rec->Clear();
  // With no source free the first one is handed out again, rather than null, so an effect is still
  // heard.
  EXPECT_EQ(m->UnusedSoundSource(), m->SoundSourceList[0].Get());
  m->PlaySound(chime);
  EXPECT_EQ(Starts(), (std::vector<std::string>{"Sound0:chime:once"}));
  EXPECT_TRUE(m->SoundSourceList[0]->isPlaying());  // on top of what it plays
}

TEST_F(AudioManagerTest, EffectsOnAnOwnerAndWhileMuted) {
  AudioManager* m = Make();
  GameObject* hero = GameObject::Create("Hero");
  hero->AddComponent<AudioSource>()->playOnAwake = false;
  GameObject* mute = GameObject::Create("NoSource");

  // An owner's effect goes to the owner's own source, not to the pool, hence the "Hero" label.
  m->PlaySound(tone, hero);
  m->PlaySound(tone, mute);  // an owner without a source plays nothing
  EXPECT_EQ(Starts(), (std::vector<std::string>{"Hero:tone:once"}));

  rec->Clear();
  m->SetSoundMute(true);
  m->PlaySound(tone, hero);
  m->PlaySoundClick();
  EXPECT_TRUE(Starts().empty());
}

TEST_F(AudioManagerTest, MusicLoopsOnItsSourceAndMutedMusicStopsIt) {
  AudioManager* m = Make();
  m->PlayMusic(tone);
  EXPECT_EQ(Starts(), (std::vector<std::string>{"Music:tone:loop"}));
  EXPECT_TRUE(m->IsPlayingMusic(tone));
  EXPECT_FALSE(m->IsPlayingMusic(chime));

  m->PlayMusic(chime);  // replaces it, from the start
  EXPECT_TRUE(m->IsPlayingMusic(chime));

  m->SetMusicMute(true);
  m->PlayMusic(tone);
  // The tone was refused and the chime no longer plays, so neither clip counts as playing.
  EXPECT_FALSE(m->DefaultMusicSource->isPlaying());
  EXPECT_FALSE(m->IsPlayingMusic(tone));
  EXPECT_FALSE(m->IsPlayingMusic(chime));

  GameObject* owner = GameObject::Create("Owner");
  auto* own = owner->AddComponent<AudioSource>();
  own->playOnAwake = false;
  own->clip = tone;
  own->loop = true;
  // Started directly on the source, not through the manager, so it plays although music is muted,
  // until PlayMusic names its owner.
  own->Play();
  m->PlayMusic(chime, owner);  // muted: the owner's source is the one stopped
  EXPECT_FALSE(own->isPlaying());
}

TEST_F(AudioManagerTest, ASecondManagerDestroysItselfAndKeepsTheFirst) {
  AudioManager* first = Make();
  GameObject* copy = GameObject::Create("AudioManager copy");
  copy->AddComponent<AudioManager>();
  // The second manager is looked for only after a frame, which gives its destruction time to take
  // effect.
  world.Tick(1.0f / 60);
  EXPECT_EQ(AudioManager::Instance(), first);
  EXPECT_EQ(GameObject::Find("AudioManager copy"), nullptr);
  world.Clear();
  EXPECT_EQ(AudioManager::Instance(), nullptr);
}

}  // namespace
}  // namespace qv::game
