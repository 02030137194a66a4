// The list item widgets on the menu's own templates, and the small UI behaviours: what
// each shows for its row and state, the turning rings, the width correction, the colour
// pulse, the scrollbar that wakes under the pointer and the back key's request watch.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/headless_driver.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/instantiate.h"
#include "engine/core/prefab.h"
#include "engine/core/resources.h"
#include "engine/core/transform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/scrollbar.h"
#include "engine/ui/text.h"
#include "game/platform/host.h"
#include "game/platform/sdk.h"
#include "game/widgets/post_timer.h"
#include "game/widgets/scroll_tween.h"
#include "game/widgets/smart_scale.h"
#include "game/widgets/tween_color.h"
#include "game/widgets/ui_gift_item.h"
#include "game/widgets/ui_hero_item.h"
#include "game/widgets/ui_level_item.h"
#include "game/widgets/ui_pvp_rank_item.h"
#include "game/widgets/ui_rank_item.h"
#include "game/widgets/ui_store_item.h"
#include "tests/game/menu/menu_fixture.h"

namespace qv::game {
namespace {

// Shared ground for the widget tests. gtest builds a new fixture for each test, so each one gets
// its own driver and its own canvas, and nothing a test leaves under the canvas reaches the next.
// The driver must be up before SetUp creates an object, hence the check of game.ok() first; when
// it fails, the test body does not run.
class WidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game.ok());
    canvas = GameObject::Create("Canvas");
    canvas->AddComponent<ui::Canvas>();
  }
  /// A copy of a menu template under the canvas, awake.
  GameObject* Make(const std::string& prefab) {
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void. A
    // prefab that does not load logs its path and gives null.
    auto p = Resources::Load<Prefab>(prefab);
    EXPECT_TRUE(p) << prefab;
    return p ? Instantiate(*p, canvas->transform()) : nullptr;
  }
  static GameObject* Child(GameObject* go, const char* path) {
    // The path may go down several levels, with "/" between the names, and starts below go itself.
    Transform* t = go->transform()->Find(path);
    EXPECT_NE(t, nullptr) << path;
    return t ? t->gameObject() : nullptr;
  }
  static std::string TextAt(GameObject* go, const char* path) {
    return Child(go, path)->GetComponent<ui::Text>()->text;
  }
  // The z angle reads from 0 up to 360, so a ring turned back by 30 degrees shows 330, not -30.
  static float TurnOf(const Handle<ui::Image>& image) {
    return image->transform()->localEulerAngles().z;
  }

  HeadlessDriver game;
  GameObject* canvas = nullptr;
};

TEST_F(WidgetsTest, AHeroCardShowsItsRowAndThePriceButtonOnlyForOwnedBoughtRows) {
  GameObject* go = Make("Prefab/Menu/HeroItem");
  auto* card = go->GetComponent<UIHeroItem>();
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(card->heroBtn);
  // Without a row the card ignores Refresh.
  card->Refresh();
  // The template's own name label is empty, so the text found after SetData and Refresh can only
  // come from the row.
  EXPECT_EQ(TextAt(go, "ImageView/TextName"), "");

  HeroRow row;
  row.Id = 3;
  row.Name = "铁卫";
  row.Description = "一身铁甲。";
  row.PriceString = "1000金币";
  row.Icon = "Texture2D/HeroIcon3";
  // The row goes in by address and lives until the end of the test, so the card can still read it
  // at each later Refresh.
  card->SetData(&row);
  card->Refresh();
  EXPECT_EQ(TextAt(go, "ImageView/TextName"), "铁卫");
  EXPECT_EQ(TextAt(go, "ImageView/TextDescription"), "一身铁甲。");
  // One PriceString fills two labels, one under ButtonPrice and one under Cost. The bought state
  // decides which of the two parents is visible.
  EXPECT_EQ(TextAt(go, "ButtonPrice/TextPrice"), "1000金币");
  EXPECT_EQ(TextAt(go, "Cost/TextCost"), "1000金币");
  EXPECT_EQ(Child(go, "ImageView/ImageIcon")->GetComponent<ui::Image>()->sprite->path,
            "Texture2D/HeroIcon3");
  // The setters show their child at once.
  card->SetIsBuy(true);
  EXPECT_TRUE(Child(go, "ButtonPrice")->activeSelf());
  EXPECT_FALSE(Child(go, "Cost")->activeSelf());
  card->SetIsBuy(false);
  EXPECT_FALSE(Child(go, "ButtonPrice")->activeSelf());
  card->SetIsSelected(true);
  EXPECT_TRUE(Child(go, "ImageSelected")->activeSelf());

  // A copy that differs in its Id alone, so whatever changes below is due to the -1.
  HeroRow free = row;
  free.Id = -1;
  card->SetData(&free);
  for (bool bought : {true, false}) {
    // The order matters: SetIsBuy switches the children at once, as seen above with row 3, and
    // Refresh comes after it to settle the outcome. With Id -1 that outcome is the same for both
    // states: Cost visible, price button hidden.
    card->SetIsBuy(bought);
    card->Refresh();
    EXPECT_FALSE(Child(go, "ButtonPrice")->activeSelf()) << "bought " << bought;
    EXPECT_TRUE(Child(go, "Cost")->activeSelf());
  }
}

TEST_F(WidgetsTest, ALevelItemDrawsItsNumberAndTurnsItsRingWhileSelected) {
  GameObject* board = Make("Prefab/Menu/LevelBoard");
  // The variables are named after the level each item will show, not after its place on the board:
  // Level1 is given row 7 and Level2 row 12.
  auto* seven = Child(board, "Level1")->GetComponent<UILevelItem>();
  auto* twelve = Child(board, "Level2")->GetComponent<UILevelItem>();
  ASSERT_TRUE(seven && twelve);
  ASSERT_TRUE(seven->selectedImg);
  // Were the ring shared, selecting one level would show and turn the ring of the other as well.
  EXPECT_NE(seven->selectedImg, twelve->selectedImg) << "each copy has its own ring";

  // Without a row nothing shows, whatever the state says.
  seven->SetIsSelected(true);
  seven->Refresh();
  EXPECT_FALSE(seven->selectedImg->gameObject()->activeSelf());

  LevelRow r7, r12;
  r7.Id = 7;
  r12.Id = 12;
  seven->SetIsLocked(false);
  seven->SetData(&r7);
  twelve->SetIsLocked(true);
  twelve->SetData(&r12);
  // Folds visibility and picture into one string, so a single comparison checks both. It looks at
  // the child's own active flag, not at its parents'.
  auto sprite = [](UILevelItem* item, const char* child) -> std::string {
    GameObject* go = item->transform()->Find(child)->gameObject();
    return go->activeSelf() ? go->GetComponent<ui::Image>()->sprite->path : "hidden";
  };
  // No Refresh has run since SetData, so SetData alone draws the number. A one-digit 7 uses the
  // single picture Level_7; 12 is split into 12 / 10 = 1 on the left and 12 % 10 = 2 on the right,
  // taken from the Level_g pictures, with the single one hidden.
  EXPECT_EQ(sprite(seven, "ImageSingle"), "Texture2D/Level_7");
  EXPECT_EQ(sprite(seven, "ImageDualLeft"), "hidden");
  EXPECT_EQ(sprite(twelve, "ImageDualLeft"), "Texture2D/Level_g1");
  EXPECT_EQ(sprite(twelve, "ImageDualRight"), "Texture2D/Level_g2");
  EXPECT_EQ(sprite(twelve, "ImageSingle"), "hidden");

  // The setters only store; Refresh shows.
  EXPECT_FALSE(twelve->transform()->Find("ImageLock")->gameObject()->activeSelf());
  seven->Refresh();
  twelve->Refresh();
  EXPECT_TRUE(seven->selectedImg->gameObject()->activeSelf());
  EXPECT_FALSE(seven->transform()->Find("ImageLock")->gameObject()->activeSelf());
  EXPECT_TRUE(twelve->transform()->Find("ImageLock")->gameObject()->activeSelf());
  EXPECT_FALSE(twelve->selectedImg->gameObject()->activeSelf());

  game.Step(10);
  // Ten frames at 3 degrees each turn the ring back by 30, and 360 - 30 = 330.
  EXPECT_NEAR(TurnOf(seven->selectedImg), 330.0f, 0.01f);
  // Deselecting needs no Refresh to halt the ring. It keeps its angle instead of springing back to
  // zero; ten more turning frames would have read 300.
  seven->SetIsSelected(false);
  game.Step(10);
  EXPECT_NEAR(TurnOf(seven->selectedImg), 330.0f, 0.01f);
}

TEST_F(WidgetsTest, OnlyAnAdvertisementProductWearsTheWatchButton) {
  StoreRow video, coins;
  video.Id = 1;
  video.Video = 1;
  video.Description = "看段视频，领40金币";
  video.PriceString = "免费";
  video.Icon = "Texture2D/StoreIcon1";
  coins = video;
  coins.Id = 2;
  coins.Video = 0;
  coins.PriceString = "￥6";
  coins.Icon = "Texture2D/StoreIcon2";
  GameObject* a = Make("Prefab/Menu/StoreItem");
  GameObject* b = Make("Prefab/Menu/StoreItem");
  auto* watch = a->GetComponent<UIStoreItem>();
  auto* plain = b->GetComponent<UIStoreItem>();
  // Read before either item has been refreshed, so it is the template's picture and serves as the
  // reference for "left alone" below.
  const std::string layoutPicture = plain->buy->image()->sprite->path;
  // None is set on both as a marker: ColorTint found later must have been put there by Refresh,
  // and None found later shows that Refresh did not touch the button.
  watch->buy->transition = ui::Selectable::Transition::None;
  plain->buy->transition = ui::Selectable::Transition::None;
  watch->Refresh();  // no row yet
  EXPECT_EQ(watch->buy->image()->sprite->path, layoutPicture);
  watch->SetData(&video);
  plain->SetData(&coins);
  watch->Refresh();
  plain->Refresh();
  EXPECT_EQ(watch->buy->image()->sprite->path, "Texture2D/shop_watch");
  EXPECT_EQ(watch->buy->transition, ui::Selectable::Transition::ColorTint);
  EXPECT_EQ(plain->buy->image()->sprite->path, layoutPicture);
  EXPECT_EQ(plain->buy->transition, ui::Selectable::Transition::None);
  // The label named TextName carries the row's Description.
  EXPECT_EQ(TextAt(b, "ImageView/TextName"), "看段视频，领40金币");
  EXPECT_EQ(TextAt(b, "ButtonPrice/TextPrice"), "￥6");
  EXPECT_EQ(Child(b, "ImageView/ImageIcon")->GetComponent<ui::Image>()->sprite->path,
            "Texture2D/StoreIcon2");
}

TEST_F(WidgetsTest, RankRowsWriteTheirRecords) {
  GameObject* row = Make("Prefab/Menu/RankItem");
  auto* endless = row->GetComponent<UIRankItem>();
  endless->Refresh();
  EXPECT_EQ(TextAt(row, "TextRank"), "");
  RankData r;
  // The second value, 5, is the one that lands in TextRank; the leading 4 appears in none of the
  // labels checked here.
  r.SetValue(4, 5, 1234, "小明");
  endless->SetData(r);
  endless->Refresh();
  EXPECT_EQ(TextAt(row, "TextRank"), "5");
  EXPECT_EQ(TextAt(row, "TextScore"), "1234");
  EXPECT_EQ(TextAt(row, "TextUID"), "小明");
  EXPECT_TRUE(endless->Bg);

  GameObject* duel = Make("Prefab/Menu/PVPRankItem");
  auto* pvp = duel->GetComponent<UIPVPRankItem>();
  PVPRankData p;
  // The win rate is handed over as finished text (20 of 30 is 66.67%) and is expected on the label
  // unchanged.
  p.SetValue(1, 2, 30, 20, "66.67%", "阿强");
  pvp->SetPVPData(p);
  pvp->Refresh();
  EXPECT_EQ(pvp->PVPrank->text, "2");
  EXPECT_EQ(pvp->PVPID->text, "阿强");
  EXPECT_EQ(pvp->PVPFight->text, "30");
  EXPECT_EQ(pvp->PVPVictory->text, "20");
  EXPECT_EQ(pvp->PVPWinrate->text, "66.67%");
  EXPECT_TRUE(pvp->PVPBg);
}

TEST_F(WidgetsTest, TheGiftBadgeTurnsEveryFrame) {
  GameObject* gift = GameObject::Create("Gift", canvas->transform());
  GameObject* rays = GameObject::Create("Rays", gift->transform());
  gift->AddComponent<UIGiftItem>()->goldGiftBg = rays;
  game.Step(4);
  // Four frames at 3 degrees each: 360 - 12 = 348.
  EXPECT_NEAR(rays->transform()->localEulerAngles().z, 348.0f, 0.01f);
}

TEST_F(WidgetsTest, TheColourPulseStartsFromItsBeginColourAndLoops) {
  GameObject* go = GameObject::Create("Glow", canvas->transform());
  auto* image = go->AddComponent<ui::Image>();
  auto* pulse = go->AddComponent<TweenColor>();
  // All settings are made before the first Step, after which the begin colour must already be on
  // the image, although the delay is still running.
  pulse->beginColor = Color(1, 1, 1, 0);
  pulse->endColor = Color(1, 1, 1, 1);
  pulse->duration = 1.0f;
  pulse->delay = 0.5f;
  // With Yoyo, two loops are one pass out and one back. Alpha is therefore 0 until 0.5 s, 0.5 at
  // 1.0 s, 1 at 1.5 s and 0 again at 2.5 s. The tolerance of 0.05 absorbs the extra first frame.
  pulse->loop = 2;
  pulse->loopType = LoopType::Yoyo;
  game.Step();
  EXPECT_FLOAT_EQ(image->color.a, 0.0f);
  game.StepSeconds(0.5f);  // the delay
  EXPECT_NEAR(image->color.a, 0.0f, 0.05f);
  game.StepSeconds(0.5f);
  EXPECT_NEAR(image->color.a, 0.5f, 0.05f) << "linear";
  game.StepSeconds(0.5f);
  EXPECT_NEAR(image->color.a, 1.0f, 0.05f);
  game.StepSeconds(1.0f);
  EXPECT_FLOAT_EQ(image->color.a, 0.0f) << "there and back, then it stops";
}

TEST_F(WidgetsTest, TheScrollbarReactsOnlyUnderThePointer) {
  GameObject* list = GameObject::Create("List", canvas->transform());
  auto* hover = list->AddComponent<ScrollTween>();
  GameObject* barObject = GameObject::Create("Bar", canvas->transform());
  auto* bar = barObject->AddComponent<ui::Scrollbar>();
  hover->bar = bar;
  ui::PointerEventData e;
  // The handlers are called directly with a blank event, so the test covers the reaction and not
  // the pointer's hit test. The bar is a sibling of the list, reached only through hover->bar.
  hover->OnPointerEnter(e);
  EXPECT_TRUE(bar->interactable);
  hover->OnPointerExit(e);
  EXPECT_FALSE(bar->interactable);
}

// ---- request watch and back key ----------------------------------------------------------

class QuitRecorder : public PlatformHost {
 public:
  // Keeps a reference to the test's own counter, which must outlive this host.
  explicit QuitRecorder(int& quits) : quits_(quits) {}
  bool IsAndroid() const override { return false; }
  void CallStatic(std::string_view method, std::optional<int>) override {
    // Other calls to the host are ignored, so they cannot disturb the count.
    if (method == "QuiteGame") ++quits_;
  }
  void CallInstance(std::string_view, int) override {}

 private:
  int& quits_;
};

TEST_F(WidgetsTest, AnUnansweredRequestTimesOutOnceAfterTheLimit) {
  GameObject* go = GameObject::Create("PostTimer");
  auto* watch = go->AddComponent<PostTimer>();
  ASSERT_EQ(PostTimer::Instance(), watch);
  int timeouts = 0;
  watch->Arm([&timeouts] { ++timeouts; });
  // 9.9 s and then 0.2 s more put the two checks on either side of a ten-second limit.
  game.StepSeconds(9.9f);
  EXPECT_EQ(timeouts, 0);
  game.StepSeconds(0.2f);
  EXPECT_EQ(timeouts, 1);
  EXPECT_FALSE(watch->isPost);
  // Longer than a whole further limit, to show that a timeout which has fired does not repeat.
  game.StepSeconds(11.0f);
  EXPECT_EQ(timeouts, 1);

  // Answered in time: nothing; and a later request armed without an action never runs
  // the earlier request's one.
  watch->Arm([&timeouts] { ++timeouts; });
  game.StepSeconds(5.0f);
  watch->Disarm();
  // This request does time out, as the cleared isPost shows, but the count stays at 1 because the
  // action of the disarmed request is gone.
  watch->Arm();
  game.StepSeconds(11.0f);
  EXPECT_EQ(timeouts, 1);
  EXPECT_FALSE(watch->isPost);

  // A request disarmed by hand, as the menu does, starts the next one's time from zero.
  watch->Arm([&timeouts] { ++timeouts; });
  game.StepSeconds(8.0f);
  watch->isPost = false;
  // Gives the watch a frame in which it runs disarmed. If the first 8 s were carried over, the
  // next 8 would make 16, well past the limit, and the count would rise.
  game.Step();
  watch->Arm([&timeouts] { ++timeouts; });
  game.StepSeconds(8.0f);
  EXPECT_EQ(timeouts, 1);
}

TEST_F(WidgetsTest, OneWatchLivesAndTheBackKeyAsksForTheQuitDialog) {
  int quits = 0;
  SDK::SetHost(std::make_unique<QuitRecorder>(quits));
  auto* first = GameObject::Create("PostTimer")->AddComponent<PostTimer>();
  // A name of its own lets Find tell the surplus object from the first one after the frame below.
  GameObject* second = GameObject::Create("PostTimer2");
  second->AddComponent<PostTimer>();
  game.Step();
  EXPECT_EQ(PostTimer::Instance(), first);
  EXPECT_EQ(game.Find("PostTimer2"), nullptr);
  game.Key(KeyCode::Escape);
  // Exactly one: a second living watch would have answered the same key press too.
  EXPECT_EQ(quits, 1);
  // Drops the recorder while quits still exists, since the recorder refers to that local variable.
  SDK::SetHost(nullptr);
}

}  // namespace

namespace menu_test {
namespace {

TEST_F(MenuTest, TheBackdropCoversEveryScreenInProportionAndSmartScaleStretchesWidth) {
  // Widths are measured against 1920 at a constant height of 1080. Stretch is the plain ratio:
  // 2160 / 1920 = 1.125 and 1440 / 1920 = 0.75. Cover never goes below 1 here: at 1440 a factor of
  // 0.75 on both axes would leave part of the height bare, so the backdrop stays at 1 and
  // overhangs at the sides.
  const struct {
    int width;
    float stretch, cover;
  } screens[] = {{1920, 1.0f, 1.0f}, {2160, 1.125f, 1.125f}, {1440, 0.75f, 1.0f}};
  for (const auto& s : screens) {
    SCOPED_TRACE(s.width);
    Fresh();
    Boot(Options(s.width, 1080));
    OpenMenu();
    GameObject* backdrop = Find("Background");
    ASSERT_NE(backdrop->GetComponent<SmartScale>(), nullptr);
    // Its proportions kept (a round sun stays round) and the whole screen covered.
    EXPECT_NEAR(backdrop->transform()->localScale().x, s.cover, 0.001f);
    EXPECT_NEAR(backdrop->transform()->localScale().y, s.cover, 0.001f);
    auto* rt = backdrop->GetComponent<ui::RectTransform>();
    // At least the screen's size rather than equal to it, because the backdrop may overhang; the
    // one pixel allows for rounding.
    EXPECT_GE(rt->ScreenRect().width, float(s.width) - 1.0f);
    EXPECT_GE(rt->ScreenRect().height, 1080.0f - 1.0f);
    // A plain SmartScale element stretches its width only.
    GameObject* plain = GameObject::Create("Plain", backdrop->transform()->parent());
    plain->AddComponent<ui::RectTransform>();
    plain->AddComponent<SmartScale>();
    // Read without a Step in between: the scale is already in place when AddComponent returns.
    EXPECT_NEAR(plain->transform()->localScale().x, s.stretch, 0.001f);
    EXPECT_FLOAT_EQ(plain->transform()->localScale().y, 1.0f);
    // Ends this round's game before the next screen size boots its own.
    game.reset();
  }
}

}  // namespace
}  // namespace menu_test
}  // namespace qv::game
