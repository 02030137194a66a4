#pragma once
// ScoreEndPanel: what the hunter and apple result screens share — the count
// and the coins the game credited, doubling them once by a rewarded
// advertisement (reward "7" comes back as "SDKchangeShowAddcoins"), another
// game or back to the menu. Each screen registers under its own type name,
// which the bridge routes by.

#include <string>

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace qv::ui {
class Image;
class Text;
}  // namespace qv::ui

namespace qv::game {

class ScoreEndPanel : public Component {
 public:
  static constexpr int kDoubleCoinsAd = 7;

  /// The count of the game ("12#个").
  Handle<ui::Text> titleText;
  Handle<ui::Text> coinsText;

  /// The coins the game credited; the doubling adds them once more.
  int addcoins = 0;

  void ButtonMenu_Click();
  /// Another game of the same mode.
  void ButtonContinue_Click();
  void addGold();
  /// Reward "7": the coins once more.
  void SDKchangeShowAddcoins();

 protected:
  /// Opens the screen with its title; `coins` are already in the profile.
  void ShowResult(const std::string& title, int coins);
  /// The screen's doubling button, hidden once the coins are doubled.
  virtual const Handle<ui::Image>& DoubleButton() const = 0;
  static void SetText(const Handle<ui::Text>& text, const std::string& value);
};

}  // namespace qv::game
