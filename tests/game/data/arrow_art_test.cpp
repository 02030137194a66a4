// Every arrow's art shows what its table row does: the card icon, the nocked sprite, the
// sprite its prefab flies with and its trail carry the colour of the row's own effect and
// no other effect's. The art once drifted one row off the table (the heavy arrow burned,
// the fire arrow looked plain); this is where that would show again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/data/arrow_row.h"
#include "game/data/table_manager.h"

namespace qv::game {
namespace {

// The art's effect colours (tools/art/make_art.py, EFFECT_COLOUR).
const std::map<std::string, std::string> kEffectColour = {
    {"venom", "#8BD346"}, {"burn", "#FF7A29"}, {"slow", "#9FE3FF"},
    {"freeze", "#5CC8F5"}, {"thunder", "#FFD83D"},
};

// What a row does, read from its effect columns; the name tells the two delayed-damage
// arrows and the two freezing ones apart. "" for a plain arrow.
std::string EffectOf(const ArrowRow& r) {
  auto named = [&](const char* word) { return r.Name.find(word) != std::string::npos; };
  if (r.FrozenTime > 0) return named("雷") ? "thunder" : "freeze";
  if (r.SlowTime > 0) return "slow";
  if (r.DelayDamage > 0) return named("火") ? "burn" : "venom";
  return "";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

std::string Content(const std::string& rel) { return std::string(QV_SOURCE_DIR) + "/content/" + rel; }

// The sprites a prefab's renderers draw, by the name of the object holding them.
void PrefabSprites(const nlohmann::json& obj, std::map<std::string, std::string>& out) {
  for (const auto& c : obj.value("components", nlohmann::json::array()))
    if (c.value("type", "") == "SpriteRenderer") out[obj.value("name", "")] = c.value("sprite", "");
  for (const auto& child : obj.value("children", nlohmann::json::array())) PrefabSprites(child, out);
}

Table<ArrowRow> ShippedArrows() {
  std::ifstream in(std::string(QV_BINARY_DIR) + "/content/DataTable/ArrowTable.bytes", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  Table<ArrowRow> t;
  t.LoadData(TableBase::Decrypt(bytes));
  return t;
}

TEST(ArrowArt, EverySpriteOfAnArrowCarriesItsRowsEffectAndNoOther) {
  auto table = ShippedArrows();
  ASSERT_TRUE(table.IsLoaded());
  int effects = 0;
  for (const ArrowRow* row : table.GetRows()) {
    const std::string effect = EffectOf(*row);
    effects += !effect.empty();

    auto prefab = nlohmann::json::parse(ReadFile(Content(row->Prefab + ".prefab.json")), nullptr, false);
    ASSERT_FALSE(prefab.is_discarded()) << row->Prefab;
    std::map<std::string, std::string> sprites;
    PrefabSprites(prefab, sprites);
    ASSERT_TRUE(sprites.count("Sprite") && sprites.count("Trail")) << row->Prefab;

    const std::map<std::string, std::string> art = {
        {"icon", row->Icon},
        {"nocked", "Texture2D/Arrow" + std::to_string(row->Id)},
        {"flying", sprites["Sprite"]},
        {"trail", sprites["Trail"]},
    };
    for (const auto& [role, path] : art) {
      const std::string svg = Upper(ReadFile(Content(path + ".svg")));
      ASSERT_FALSE(svg.empty()) << row->Name << " " << role << ": " << path;
      for (const auto& [name, colour] : kEffectColour) {
        const bool shows = svg.find(colour) != std::string::npos;
        // The trail is one colour; a plain arrow's trail is plain.
        EXPECT_EQ(shows, name == effect)
            << row->Name << " (" << row->Id << ") " << role << " art " << path << (shows ? " shows " : " lacks ")
            << name;
      }
    }
  }
  // The table has effect arrows at all, or this would check nothing of them.
  EXPECT_GE(effects, 4);
}

}  // namespace
}  // namespace qv::game
