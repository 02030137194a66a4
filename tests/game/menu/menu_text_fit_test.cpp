// Every text of the menu's layout fits the box it is laid out in, in Chinese and in
// English, on the narrowest (4:3), the reference (16:9) and the widest (2:1, 20:9)
// screens: a one-line text is no wider than its rect, a wrapping one no taller, and one
// that shrinks to fit does fit at its smallest size. The lists are filled with the
// shipped rows first, so the hero, arrow and store cards are measured as players see
// them. Cards and sign-in days also keep their pictures and texts inside their frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/resources.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/data/language.h"
#include "tests/game/menu/menu_fixture.h"
#include "tests/game/text_fit.h"

namespace qv::game::menu_test {
namespace {

class MenuTextFit : public MenuTest {
 protected:
  void TearDown() override {
    MenuTest::TearDown();
    ui::Text::SetTranslator({});
    Resources::SetVariant("");
  }

  ui::Rect ScreenRectOf(GameObject* go) const {
    auto* rt = go ? go->GetComponent<ui::RectTransform>() : nullptr;
    return rt ? rt->ScreenRect() : ui::Rect{};
  }

  // Every shown picture and text under `card` lies within `frame`, but for the parts
  // that are meant to reach past it (`outside`, by name).
  void ExpectInside(GameObject* card, const ui::Rect& frame,
                    const std::vector<std::string>& outside = {}) {
    std::vector<GameObject*> parts;
    for (ui::Image* i : card->GetComponentsInChildren<ui::Image>())
      parts.push_back(i->gameObject());
    for (ui::Text* t : card->GetComponentsInChildren<ui::Text>()) parts.push_back(t->gameObject());
    for (GameObject* part : parts) {
      if (part == card || !part->activeInHierarchy()) continue;
      bool exempt = false;
      for (Transform* t = part->transform(); t && t != card->transform(); t = t->parent())
        for (const std::string& name : outside) exempt |= t->gameObject()->name == name;
      if (exempt) continue;
      const ui::Rect r = ScreenRectOf(part);
      EXPECT_TRUE(r.xMin() >= frame.xMin() - 1 && r.xMax() <= frame.xMax() + 1 &&
                  r.yMin() >= frame.yMin() - 1 && r.yMax() <= frame.yMax() + 1)
          << testing::PathOf(part) << " " << r.xMin() << ".." << r.xMax() << " x " << r.yMin()
          << ".." << r.yMax() << " leaves " << frame.xMin() << ".." << frame.xMax() << " x "
          << frame.yMin() << ".." << frame.yMax();
    }
  }
};

TEST_F(MenuTextFit, NoTextOverflowsItsBoxFromFourThreeToTwentyNineInBothLanguages) {
  for (const char* language : {Language::kChinese, Language::kEnglish})
    for (auto [w, h] : {std::pair{1440, 1080}, std::pair{1920, 1080}, std::pair{2160, 1080},
                        std::pair{2400, 1080}}) {
      SCOPED_TRACE(std::string(language) + " " + std::to_string(w) + "x" + std::to_string(h));
      Boot(Options(w, h));
      if (HasFatalFailure()) return;
      Language::Set(language);
      OpenMenu();
      if (HasFatalFailure()) return;
      // The lists as a visit fills them, every row of the shipped tables.
      TableManager& tables = TableManager::Instance();
      menu->StartRoutine(menu->LoadHeroCo());
      menu->StartRoutine(menu->LoadArrowCo());
      menu->StartRoutine(menu->LoadStoreCo());
      ASSERT_TRUE(
          WaitForItems("HeroPanel/Scroll View/Viewport/Content", tables.HeroTable()->RowCount()));
      ASSERT_TRUE(
          WaitForItems("ArrowPanel/Scroll View/Viewport/Content", tables.ArrowTable()->RowCount()));
      ASSERT_TRUE(WaitForItems("StorePanel/Scroll View/Viewport/Content", 4));
      GameObject* root = menu->gameObject();
      // Every panel and dialog at once: only their layout is measured.
      for (Transform* child : root->transform()->children()) child->gameObject()->SetActive(true);
      game->Step();
      testing::TextFit fit = testing::MeasureTexts(root);
      for (const std::string& overflow : fit.overflows) ADD_FAILURE() << overflow;
      EXPECT_GT(fit.measured, 40);

      // The selection frame and its ribbon sit on a card's edge on purpose.
      for (const char* list : {"HeroPanel", "ArrowPanel", "StorePanel"})
        for (GameObject* card : Items(std::string(list) + "/Scroll View/Viewport/Content"))
          ExpectInside(card, ScreenRectOf(card), {"ImageSelected"});
      // A list panel's controls keep apart and on screen: the back button, title, coins,
      // the next button, the hint, the list and the bar or dots under it.
      for (const char* panel : {"LevelPanel", "HeroPanel", "ArrowPanel"}) {
        const std::string at = panel;
        std::vector<std::pair<std::string, ui::Rect>> controls;
        for (const char* name :
             {"Bg/ButtonBack", "Bg/Title", "Bg/ImageCoins", "Bg/Hint", "Scroll View/Viewport",
              "Scroll View/Scrollbar", "Scroll View/Pages"})
          if (GameObject* go = Find(at + "/" + name)) controls.emplace_back(name, ScreenRectOf(go));
        for (Transform* child : Find(at + "/Bg")->transform()->children())
          if (child->gameObject()->name.rfind("Button", 0) == 0 &&
              child->gameObject()->name != "ButtonBack")
            controls.emplace_back("Bg/" + child->gameObject()->name,
                                  ScreenRectOf(child->gameObject()));
        for (size_t i = 0; i < controls.size(); ++i) {
          const ui::Rect& r = controls[i].second;
          EXPECT_TRUE(r.xMin() >= -1 && r.xMax() <= float(w) + 1 && r.yMin() >= -1 &&
                      r.yMax() <= float(h) + 1)
              << at << "/" << controls[i].first << " leaves the screen";
          for (size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(r.Overlaps(controls[j].second))
                << at << ": " << controls[i].first << " meets " << controls[j].first;
        }
      }
      // The store opens on whole cards: none is cut at the view's edge, name and all.
      const ui::Rect view = ScreenRectOf(Find("StorePanel/Scroll View/Viewport"));
      for (GameObject* card : Items("StorePanel/Scroll View/Viewport/Content")) {
        const ui::Rect r = ScreenRectOf(card);
        EXPECT_TRUE((r.xMin() >= view.xMin() - 1 && r.xMax() <= view.xMax() + 1) ||
                    r.xMin() >= view.xMax() - 1)
            << card->name << " is cut at the store's edge: " << r.xMin() << ".." << r.xMax()
            << " in " << view.xMin() << ".." << view.xMax();
      }
      // A sign-in day keeps its reward inside the slot's paper, under the day's header and
      // over the reward's name; the seven slots stay inside the board's frame.
      const ui::Rect board = ScreenRectOf(Find("SignViewPanel/Board"));
      const float frame = 30.0f * float(h) / 1080.0f;
      for (int day = 1; day <= 7; ++day) {
        const std::string at = "SignViewPanel/Board/Days/Day" + std::to_string(day);
        const ui::Rect slot = ScreenRectOf(Find(at));
        EXPECT_TRUE(slot.xMin() >= board.xMin() + frame && slot.xMax() <= board.xMax() - frame)
            << at;
        ExpectInside(Find(at), slot);
        const ui::Rect award = ScreenRectOf(Find(at + "/Award"));
        EXPECT_FALSE(award.Overlaps(ScreenRectOf(Find(at + "/TextDay")))) << at;
        EXPECT_FALSE(award.Overlaps(ScreenRectOf(Find(at + "/TextAward")))) << at;
      }
      game.reset();
      Fresh();
    }
}

// Every text the menu's notice and the hero/arrow dialog can be asked to show, as the
// code puts it together (numbers at their widest, the server's longest English
// reasons), fits on the narrowest screen in English — and has its English, or the
// player would read Chinese there.
TEST_F(MenuTextFit, EveryNoticeFitsItsDialogInEnglish) {
  const std::string kLongestReason = "That nickname is taken, try another";
  struct Notice {
    std::string text;
    bool heroArrow = false;  // the hero/arrow dialog, not the message box
  } notices[] = {
      {"<color=red>分享失败</color>"},
      {"<color=#FF8C00>请稍候......</color>"},
      {"<color=red>已达今日分享上限，无法继续获得金币</color>"},
      {"<color=red>请求失败，服务器无响应。</color>。"},
      {"<color=red>请求失败,请检查你的网络。</color>"},
      {"<color=red>服务器连接异常，请求失败</color>。" + kLongestReason},
      {"<color=red>请求分享失败，服务器无响应。</color>。"},
      {"<color=red>请求分享失败,请检查你的网络。</color>"},
      {"<color=red>服务器连接异常，请求分享失败</color>。" + kLongestReason},
      {"<color=#FF8C00>分享成功,获得99999金币</color>"},
      {"<color=red>昵称只能修改一次的哦</color>"},
      {"<color=red>昵称修改失败</color>"},
      {"<color=red>昵称修改失败：</color>" + kLongestReason},
      {"<color=#FF8C00>昵称修改成功！</color>"},
      {"<color=red>请求排行榜失败，服务器无响应。</color>。"},
      {"<color=red>请求排行榜失败,请检查你的网络。</color>"},
      {"<color=red>服务器连接异常，请求排行榜失败</color>。" + kLongestReason},
      {"<color=red>购买失败。</color>"},
      {"关卡锁住了。"},
      {"请先连接网络再进行PVP游戏！！"},
      {"打通第十个关卡就可以解锁无尽模式啦。"},
      {"打通第十五个关卡就可以解锁对战模式啦。"},
      {"打通第十个关卡就可以解锁猎手模式啦。"},
      {"打通第二十个关卡就可以解锁打靶模式啦。"},
      {"金币不足，您不能使用这个英雄。", true},
      {"金币不足，您不能使用这个箭矢。", true},
  };
  Boot(Options(1440, 1080));
  if (HasFatalFailure()) return;
  Language::Set(Language::kEnglish);
  OpenMenu();
  if (HasFatalFailure()) return;
  for (const Notice& n : notices) {
    SCOPED_TRACE(n.text);
    EXPECT_NE(Language::Tr(n.text), n.text) << "no English";
    if (n.heroArrow)
      menu->ShowHeroArrowMessage(n.text);
    else
      menu->ShowMessage(n.text, {});
    game->Step();
    GameObject* box = (n.heroArrow ? menu->buyHeroArrowPanel : menu->messagePanel).Get();
    ASSERT_NE(box, nullptr);
    testing::TextFit fit = testing::MeasureTexts(box);
    EXPECT_GE(fit.measured, 1);
    for (const std::string& overflow : fit.overflows) ADD_FAILURE() << overflow;
    box->SetActive(false);
  }
}

}  // namespace
}  // namespace qv::game::menu_test
