// The channel plugin through its real component in a headless world: a share's capture
// (name by the local clock, a readable 24-bit PNG in the data folder, the download link),
// the share's answers, a capture that fails, and the pay and login callbacks from the
// host with the calls the host receives.
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/headless_driver.h"
#include "engine/core/clock.h"
#include "engine/core/config.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/render/image.h"
#include "engine/render/render_system.h"
#include "game/data/language.h"
#include "game/platform/android_plugins.h"
#include "game/platform/gloabl_config.h"
#include "game/platform/host_inbox.h"
#include "game/platform/host_share_sdk.h"
#include "game/platform/platform_plugins.h"
#include "game/platform/wait_for_screen_shot_file_write.h"

namespace qv::game {
namespace {

struct HostCall {
  std::string method;
  std::vector<HostArg> args;
};

// The host activity as a recorder.
class RecordingHost final : public PluginHost {
 public:
  // Keeps a reference to the caller's list: the recorder itself is handed over to PlatformPlugins,
  // and the test goes on reading the calls from its own vector, which must outlive the host.
  explicit RecordingHost(std::vector<HostCall>& calls, bool android = true)
      : calls_(calls), android_(android) {}
  bool IsAndroid() const override { return android_; }
  void Call(std::string_view method, std::span<const HostArg> args) override {
    // The method name and arguments are only views into the caller's data, so both are copied to
    // be read after the call has returned.
    calls_.push_back({std::string(method), {args.begin(), args.end()}});
  }
  bool CallBool(std::string_view method, int arg) override {
    calls_.push_back({std::string(method), {arg}});
    return authorised;
  }
  bool authorised = false;

 private:
  std::vector<HostCall>& calls_;
  bool android_;
};

// The social-sharing SDK as a recorder that answers a share with a chosen state.
class RecordingSdk final : public ShareSdk {
 public:
  void Subscribe(ILoginAShare* handler) override { handler_ = handler; }
  // Records the share first and then answers from inside the call, so a test that sees an entry in
  // `shared` knows the handler has already run. The answer carries request 1, the number returned
  // here.
  int ShareContentTo(platform type, const ShareContent& content) override {
    shared.push_back(content);
    sharedTo = type;
    if (handler_ && answer) handler_->ShareResultHandler(1, *answer, type, {});
    return 1;
  }
  bool IsAuthorized(platform) override { return authorised; }
  // Returns the new count, so the first request gets 1 and the counter doubles as the number of
  // requests made.
  int Authorize(platform) override { return ++authorisations; }
  int GetUserInfo(platform) override { return ++infoRequests; }

  ILoginAShare* handler() const { return handler_; }
  std::vector<ShareContent> shared;
  platform sharedTo = platform::WeChat;
  // Empty means the SDK stays silent and the share is left pending.
  std::optional<ResponseState> answer = ResponseState::Success;
  bool authorised = false;
  int authorisations = 0;
  int infoRequests = 0;

 private:
  ILoginAShare* handler_ = nullptr;
};

// Runs the real plugin component in a headless world with both of its outside partners replaced by
// recorders. `sdk` and `plugin` are plain observers: PlatformPlugins takes the recorder, and the
// component comes from there too. Tests act through `plugin` or through messages to its object,
// then read `calls` and `sdk`.
class PluginsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessDriver::Options o;
    o.width = 640;
    o.height = 360;
    game = std::make_unique<HeadlessDriver>(o);
    ASSERT_TRUE(game->ok());
    auto sdkOwned = std::make_unique<RecordingSdk>();
    // Taken before the move below, after which sdkOwned is null.
    sdk = sdkOwned.get();
    PlatformPlugins::Instance().SetHost(std::make_unique<RecordingHost>(calls));
    PlatformPlugins::Instance().SetShareSdk(std::move(sdkOwned));
    plugin = PlatformPlugins::Instance().Component();
    ASSERT_NE(plugin, nullptr);
  }
  void TearDown() override {
    // The recording host refers to `calls`, so it is removed while the fixture's members still
    // exist. The clock is reset last because a test may have set and frozen it.
    PlatformPlugins::Instance().SetHost(nullptr);
    game.reset();
    Clock::Reset();
  }

  // Steps frames until `done`, giving the capture's writer thread real time between them.
  bool WaitFor(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      game->Step();
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // Asks once more after the loop, so a condition met by the last step counts even if the
    // deadline passed meanwhile.
    return done();
  }

  // Names without arguments, for tests that check which calls were made and in what order.
  std::vector<std::string> Methods() const {
    std::vector<std::string> out;
    for (const HostCall& c : calls) out.push_back(c.method);
    return out;
  }

  // Shares and steps until the plugin answers (the capture and its write take frames).
  std::optional<PayResult> Share(int userID = 123456) {
    std::optional<PayResult> result;
    // Counted apart from the result, since a second answer would merely overwrite `result`. The
    // three frames stepped after the wait give such an answer time to show up, and the check then
    // allows one at most. If none comes, the caller gets an empty optional.
    int answers = 0;
    plugin->SDKShare("t", "x", userID, platform::WeChatMoments, 2, [&](PayResult r) {
      result = r;
      ++answers;
    });
    WaitFor([&] { return answers > 0; });
    game->Step(3);
    EXPECT_LE(answers, 1);
    return result;
  }

  std::unique_ptr<HeadlessDriver> game;
  std::vector<HostCall> calls;
  RecordingSdk* sdk = nullptr;
  AndroidPlugins* plugin = nullptr;
};

TEST_F(PluginsTest, ShareCapturesTheScreenUnderTheLocalTimeAndSharesTheDownloadLink) {
  Clock::Set(2024, 3, 3, 14, 5, 9);
  // The capture takes several frames. With the clock running, the second could change before the
  // name is made, and the expected 14-05-09 would not match.
  Clock::Freeze(true);
  Config::Set("net.sharePageHost", "http://share.example");

  EXPECT_EQ(Share(123456), PayResult::Success);

  ASSERT_EQ(sdk->shared.size(), 1u);
  const ShareContent& content = sdk->shared[0];
  EXPECT_EQ(sdk->sharedTo, platform::WeChatMoments);
  EXPECT_EQ(content.url, "http://share.example/Flintfolk/shareDownloadPage?userid=123456");
  EXPECT_EQ(content.shareType, 4);
  EXPECT_EQ(content.title, "t");
  EXPECT_EQ(content.text, "x");
  std::filesystem::path file = content.imagePath;
  EXPECT_EQ(file.filename(), "2024-03-03-14-05-09.png");
  EXPECT_EQ(file.parent_path(), game->dataDir());

  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  // Guards the two fixed offsets below. A PNG starts with an 8-byte signature, then 4 bytes of
  // length, 4 of chunk type, 4 of width and 4 of height; that makes 24, so byte 24 is the bit
  // depth and byte 25 the colour type.
  ASSERT_GT(bytes.size(), 26u);
  EXPECT_EQ(bytes[25], 2) << "PNG colour type: 2 is RGB without alpha";
  EXPECT_EQ(bytes[24], 8) << "8 bits a channel";
  Image picture = Image::Decode(bytes);
  EXPECT_EQ(picture.width(), 640);
  EXPECT_EQ(picture.height(), 360);

  // An English player's friend gets the page in English.
  Language::Set(Language::kEnglish);
  EXPECT_EQ(Share(123456), PayResult::Success);
  // Put back before the next ASSERT, which would leave the test at once and pass English on to
  // later tests.
  Language::Set(Language::kChinese);
  ASSERT_EQ(sdk->shared.size(), 2u);
  EXPECT_EQ(sdk->shared[1].url,
            "http://share.example/Flintfolk/shareDownloadPage?userid=123456&lang=en");
  Config::Clear();
}

TEST_F(PluginsTest, ShareAnswersOncePerOutcomeOfTheSdk) {
  struct Case {
    std::optional<ResponseState> sdkAnswer;
    std::optional<PayResult> heard;
  };
  // Success, Fail and Cancel finish a share. Begin and BeginUPLoad only report progress, so
  // nothing is heard and the share stays pending.
  const Case cases[] = {{ResponseState::Success, PayResult::Success},
                        {ResponseState::Fail, PayResult::Fial},
                        {ResponseState::Cancel, PayResult::Fial},
                        {ResponseState::Begin, std::nullopt},
                        {ResponseState::BeginUPLoad, std::nullopt}};
  for (const Case& c : cases) {
    sdk->answer = c.sdkAnswer;
    std::vector<PayResult> heard;
    plugin->SDKShare("t", "x", 1, platform::WeChatMoments, 2,
                     [&](PayResult r) { heard.push_back(r); });
    // The recorder answers inside ShareContentTo, so `heard` is settled once the share has been
    // recorded. Clearing `shared` afterwards makes the next case wait for its own share.
    ASSERT_TRUE(WaitFor([&] { return !sdk->shared.empty(); }));
    sdk->shared.clear();
    if (c.heard)
      EXPECT_EQ(heard, std::vector<PayResult>{*c.heard}) << "SDK state " << int(*c.sdkAnswer);
    else
      EXPECT_TRUE(heard.empty()) << "SDK state " << int(*c.sdkAnswer);
    // A second success answers a share still pending, and only that one.
    sdk->handler()->ShareResultHandler(2, ResponseState::Success, platform::WeChatMoments, {});
    sdk->handler()->ShareResultHandler(3, ResponseState::Success, platform::WeChatMoments, {});
    EXPECT_EQ(heard.size(), 1u);
  }
}

TEST_F(PluginsTest, FailedCaptureAnswersTheShareWithFailure) {
  // A folder that cannot be made: its parent is a file.
  std::filesystem::path blocker = game->dataDir() / "not-a-folder";
  // The temporary stream closes at the end of the statement, so the file exists before the path
  // below it is used.
  std::ofstream(blocker) << "x";
  GloablConfig::Instance()->cashPath = (blocker / "captures").string();
  LogCapture log;
  // The failure comes from the capture itself: the share content is never handed to the SDK, as
  // the empty list below confirms.
  EXPECT_EQ(Share(), PayResult::Fial);
  EXPECT_TRUE(sdk->shared.empty());
  EXPECT_TRUE(log.Contains("screen capture failed", LogLevel::Error));
}

// The test is on the last extension, in any letter case. The part before the dot may be empty or
// hold more dots, but "png" without a dot fails, and so does a ".png" followed by another
// extension.
TEST(CaptureName, OnlyPngNamesPass) {
  EXPECT_TRUE(GloablConfig::IsCaptureName("2024-03-03-14-05-09.png"));
  EXPECT_TRUE(GloablConfig::IsCaptureName("a.b.PNG"));
  EXPECT_TRUE(GloablConfig::IsCaptureName(".Png"));
  EXPECT_FALSE(GloablConfig::IsCaptureName(""));
  EXPECT_FALSE(GloablConfig::IsCaptureName("png"));
  EXPECT_FALSE(GloablConfig::IsCaptureName("shot.png.jpg"));
  EXPECT_FALSE(GloablConfig::IsCaptureName("shot."));
}

TEST(ScreenShotFileWrite, WritesTheBytesOrReportsWhyNot) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qv-capture-write-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::vector<uint8_t> bytes{1, 2, 3, 250};
  {
    WaitForScreenShotFileWrite write(dir / "a.png", bytes);
    // Yields up to 10000 times first, which is usually enough for four bytes, and then falls back
    // to sleeping so that a slow disk does not keep a core busy.
    for (int i = 0; i < 10000 && write.keepWaiting(); ++i) std::this_thread::yield();
    while (write.keepWaiting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(write.isError()) << write.errorString();
  }
  std::ifstream in(dir / "a.png", std::ios::binary);
  // The extra parentheses are needed: the macro would otherwise split its arguments at the comma
  // inside the braces.
  EXPECT_EQ((std::vector<uint8_t>{std::istreambuf_iterator<char>(in), {}}), bytes);

  // A file that does not open fails at once, before any frame.
  WaitForScreenShotFileWrite bad(dir / "missing" / "b.png", bytes);
  EXPECT_TRUE(bad.IsDone());
  EXPECT_TRUE(bad.isError());
  EXPECT_NE(bad.errorString().find("b.png"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST_F(PluginsTest, PayCallbackRunsThePendingActionOnce) {
  std::vector<std::pair<PayResult, std::string>> heard;
  plugin->SDKAiBeiPay("order",
                      [&](PayResult r, const std::string& s) { heard.emplace_back(r, s); });
  ASSERT_EQ(Methods(), std::vector<std::string>{"SDKIAPPay"});
  // Sent by object and method name, the way a host's message arrives. "0_x" is result 0, Success,
  // with the text "x"; the same message again finds the action already used up, so `heard` stays
  // at one entry.
  game->Find("PlatformPlugins")->SendMessage("SDKPayCallback", "0_x");
  game->Find("PlatformPlugins")->SendMessage("SDKPayCallback", "0_x");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].first, PayResult::Success);
  EXPECT_EQ(heard[0].second, "x");

  plugin->SDKAiBeiPay("order",
                      [&](PayResult r, const std::string& s) { heard.emplace_back(r, s); });
  // Without a "_" there is no text part: the failure is still reported, with an empty string.
  plugin->SDKPayCallback("-1");
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].first, PayResult::Fial);
  EXPECT_EQ(heard[1].second, "");
}

TEST_F(PluginsTest, HostAnswersReachThePluginThroughTheHostsInbox) {
  std::vector<std::string> heard;
  plugin->SDKAiBeiPay("order", [&](PayResult r, const std::string& s) {
    heard.push_back(std::to_string(int(r)) + "|" + s);
  });
  // As the Android entry posts it, from the host's thread.
  std::thread([] { HostInbox::Post("PlatformPlugins", "SDKPayCallback", "0_order-1"); }).join();
  EXPECT_EQ(HostInbox::Deliver(), 1);
  EXPECT_EQ(heard, std::vector<std::string>{"0|order-1"});
}

TEST_F(PluginsTest, PayWithOneToTenTextsCallsTheHostWithEachAsAnArgument) {
  // Both edges and their neighbours: 1 and 10 texts reach the host, while 0 and 11 make no call at
  // all.
  for (size_t n : {0u, 1u, 10u, 11u}) {
    calls.clear();
    plugin->SDKPay([](PayResult, const std::string&) {}, std::vector<std::string>(n, "p"));
    if (n == 0 || n > 10) {
      EXPECT_TRUE(calls.empty()) << n << " texts";
    } else {
      ASSERT_EQ(calls.size(), 1u) << n << " texts";
      EXPECT_EQ(calls[0].method, "SDKFPPay");
      EXPECT_EQ(calls[0].args.size(), n);
    }
  }
  calls.clear();
  plugin->SDKFPPay("o1", "info", "desc", 600, 2, {});
  ASSERT_EQ(calls.size(), 1u);
  // The two numbers arrive as integers, not as text, and in the order they were passed.
  EXPECT_EQ(calls[0].args, (std::vector<HostArg>{"o1", "info", "desc", 600, 2}));
}

TEST_F(PluginsTest, LoginCallbackAnswersTheLoginOrOnTxTheShare) {
  std::vector<std::string> heard;
  auto login = [&](PayResult r, const std::string& a, const std::string& b) {
    heard.push_back(std::to_string(int(r)) + "|" + a + "|" + b);
  };
  GloablConfig::Instance()->gChannelID = channelID::huawei;
  plugin->SDKLogin(login);
  EXPECT_EQ(Methods(), std::vector<std::string>{"SDKLogin"});
  // The fields are result, account and token. The account gets the channel's number in front, 1002
  // for huawei, so "acct" is reported as "1002_acct". The repeated callback finds no login waiting
  // and adds nothing.
  plugin->SDKLoginCallback("0_acct_token");
  plugin->SDKLoginCallback("0_acct_token");
  EXPECT_EQ(heard, std::vector<std::string>{"0|1002_acct|token"});

  // On tx a first field of 2 completes the pending share instead.
  GloablConfig::Instance()->gChannelID = channelID::tx;
  std::optional<PayResult> shared;
  // Set directly, which leaves a share pending without going through a capture.
  plugin->m_shareAction = [&](PayResult r) { shared = r; };
  plugin->SDKLogin(login);
  plugin->SDKLoginCallback("2_a_b");
  EXPECT_EQ(shared, PayResult::Success);
  // The login started above has not been answered: the callback went to the share alone. The short
  // text that follows completes this same login, and with no account to add, tx's prefix stands by
  // itself as "1007_".
  EXPECT_EQ(heard.size(), 1u);
  // A short text still answers, with the missing fields empty.
  plugin->SDKLoginCallback("1");
  EXPECT_EQ(heard.back(), "1|1007_|");
}

TEST_F(PluginsTest, WeChatLoginAuthorisesThenReadsTheUserInformation) {
  GloablConfig::Instance()->gChannelID = channelID::aibei;
  std::vector<std::string> heard;
  plugin->SDKLogin([&](PayResult r, const std::string& a, const std::string& b) {
    heard.push_back(std::to_string(int(r)) + "|" + a + "|" + b);
  });
  EXPECT_TRUE(calls.empty()) << "aibei logs in through WeChat, not the host";
  EXPECT_EQ(sdk->authorisations, 1);
  // The recorder does not answer authorisations, so the test plays the SDK and calls the handler
  // itself. Success here is what triggers the request for the user information.
  plugin->AuthResultHandler(1, ResponseState::Success, platform::WeChat, {});
  EXPECT_EQ(sdk->infoRequests, 1);
  plugin->GetUserInfoResultHandler(
      2, ResponseState::Success, platform::WeChat,
      {{"openid", "o-1"}, {"nickname", "弓手"}, {"sex", 1}, {"privilege", {"a"}}});
  // The openid takes the account's place and the nickname the token's, with no channel number in
  // front; the other fields do not appear in the answer.
  EXPECT_EQ(heard, std::vector<std::string>{"0|o-1|弓手"});

  // Already authorised: straight to the user information; a refusal answers with failure.
  sdk->authorised = true;
  plugin->SDKLoginWX([&](PayResult r, const std::string& a, const std::string& b) {
    heard.push_back(std::to_string(int(r)) + "|" + a + "|" + b);
  });
  // Counted right after the call: with authorisation in place the request goes out without waiting
  // for a handler.
  EXPECT_EQ(sdk->infoRequests, 2);
  plugin->GetUserInfoResultHandler(3, ResponseState::Cancel, platform::WeChat, {});
  EXPECT_EQ(heard.back(), "-1||");
}

TEST_F(PluginsTest, HostSdkResultsReachTheHandlers) {
  std::vector<HostCall> hostCalls;
  RecordingHost host(hostCalls);
  ShareSdkSettings settings;
  settings.appKey = "k";
  HostShareSdk hostSdk(host, settings);
  plugin->SetShareSdk(&hostSdk);
  std::optional<PayResult> shared;
  plugin->m_shareAction = [&](PayResult r) { shared = r; };
  // The JSON after the fourth "_" may hold "_" itself.
  game->Find("PlatformPlugins")->SendMessage("ShareSDKResult", "share_7_3_23_{\"a_b\":1}");
  // The text reads as kind, request 7, state 3, platform 23 and then the JSON. State 3 is one that
  // ends the share in failure.
  EXPECT_EQ(shared, PayResult::Fial);
  // Refused with false, not an exception: first a request that is not a number, then a state out
  // of range, then an unknown kind.
  EXPECT_FALSE(hostSdk.Deliver("share_x_1_23_{}"));
  EXPECT_FALSE(hostSdk.Deliver("share_1_9_23_{}"));
  EXPECT_FALSE(hostSdk.Deliver("other_1_1_23_{}"));

  hostSdk.ShareContentTo(platform::WeChatMoments, {"text", "/p.png", "title", "http://l", 4});
  ASSERT_EQ(hostCalls.size(), 2u);
  EXPECT_EQ(hostCalls[0].method, "ShareSDKInit");
  EXPECT_EQ(hostCalls[1].method, "ShareSDKShare");
  EXPECT_EQ(hostCalls[1].args,
            (std::vector<HostArg>{1, 23, "title", "text", "/p.png", "http://l", 4}));
  // hostSdk is a local, so the plugin must be given the fixture's SDK again before it is
  // destroyed.
  plugin->SetShareSdk(sdk);
}

}  // namespace
}  // namespace qv::game
