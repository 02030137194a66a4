// Every resource the menu code names by path loads, and every resource column of the
// shipped tables (icons included) names something in the content.
#include "engine/audio/audio_clip.h"
#include "engine/core/resources.h"
#include "engine/render/sprite.h"
#include "game/data/table_check.h"
#include "game/widgets/ui_level_item.h"
#include "game/widgets/ui_store_item.h"
#include "tests/game/menu/menu_fixture.h"

namespace qv::game::menu_test {
namespace {

// Stops after Boot and never opens the menu scene, because the paths come from constants in the
// widget classes and from the loaded tables. Boot returns once TableManager reports its tables
// loaded, which the row loops further down depend on.
TEST_F(MenuTest, EveryResourceTheMenuNamesLoads) {
  Boot();
  std::vector<std::string> sprites = {
      UIStoreItem::kWatchSprite,      "SignViewPanel/signGiftGold30",
      "SignViewPanel/signGiftGold50", "SignViewPanel/signGiftGold200",
      "RankPanel/RankListBg",         "RankPanel/Endless_down",
      "RankPanel/Endless_up",         "RankPanel/PVPTitle_up",
      "RankPanel/PVPTitle_down"};
  // The flag picks one of two sprite sets, so digits 0 to 9 add twenty paths.
  for (int d = 0; d <= 9; ++d) {
    sprites.push_back(UILevelItem::DigitSprite(d, false));
    sprites.push_back(UILevelItem::DigitSprite(d, true));
  }
  const TableManager& tables = TableManager::Instance();
  for (const HeroRow* row : tables.HeroTable()->GetRows()) sprites.push_back(row->Icon);
  for (const ArrowRow* row : tables.ArrowTable()->GetRows()) sprites.push_back(row->Icon);
  for (const StoreRow* row : tables.StoreTable()->GetRows()) sprites.push_back(row->Icon);
  for (const std::string& path : sprites) {
    auto sprite = Resources::Load<Sprite>(path);
    // This has to be an ASSERT, as the next line dereferences the sprite. The first path that
    // fails to load therefore ends the test.
    ASSERT_TRUE(sprite) << path;
    EXPECT_GT(sprite->size().x, 0.0f) << path;
  }
  EXPECT_TRUE(Resources::Load<AudioClip>("AudioClip/backMusic"));
  // The information picture is a file of the installation, read by address.
  auto about = Resources::Resolve("aboutGame", {".png"});
  // Resolve may come back empty, and the next check dereferences it.
  ASSERT_TRUE(about);
  // The picture must sit directly in content: a match in a subfolder or under the fixtures root
  // fails here.
  EXPECT_EQ(about->parent_path(), std::filesystem::path(QV_SOURCE_DIR) / "content");
}

TEST(MenuTables, EveryResourceColumnNamesSomethingInTheContent) {
  TableCheck::Options options;
  options.contentDirs = {std::filesystem::path(QV_SOURCE_DIR) / "content"};
  auto problems =
      TableCheck::CheckFolder(std::filesystem::path(QV_SOURCE_DIR) / "content/tables", options);
  // Each problem is a non-fatal failure, so one run lists them together.
  for (const TableProblem& p : problems) ADD_FAILURE() << p.ToString();
}

}  // namespace
}  // namespace qv::game::menu_test
