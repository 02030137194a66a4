#pragma once
// SignView: the weekly sign-in. One sign-in per calendar day, seven days a week from
// Monday; each grants coins or, on days 2, 4 and 7, an item not yet owned. After signing,
// a rewarded advertisement grants the same day's reward once more.
//
// Stored: "SignNum" (days signed this week) and "SignData" (the last sign-in's date, as
// "yyyy-MM-ddTHH:mm:ss"; text that does not read as a date counts as no sign-in at all).

#include <memory>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/clock.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/ui/image.h"
#include "engine/ui/toggle.h"

namespace qv {
template <class T>
class MessageTable;
}

namespace qv::game {

class SignView : public Component {
  QV_COMPONENT(SignView)

 public:
  static constexpr int kDays = 7;
  static constexpr const char* kSignNumKey = "SignNum";
  static constexpr const char* kSignDataKey = "SignData";

  // Set in the layout.
  /// One toggle per day, day 1 first; each has "Checkmark/line", "Checkmark/Image" and
  /// "Checkmark/Text", the signed mark.
  std::vector<Handle<ui::Toggle>> toggles;
  /// One picture per day of what it gives.
  std::vector<Handle<ui::Image>> awardImage;
  /// The button that grants the day's reward again after an advertisement.
  Handle<ui::Image> signDoubleAddGold;
  /// Played when a day is signed (optional).
  std::shared_ptr<AudioClip> signSound;

  int signNum = 0;
  LocalDateTime today;
  LocalDateTime signData;

  /// The smallest date: what "no sign-in yet" is stored as.
  static LocalDateTime MinDate();
  /// The Monday of the date's week (a Sunday goes back six days).
  static LocalDateTime Monday(const LocalDateTime& day);

  /// Shows the days signed and the one to sign today, and the owned items' pictures.
  void Refresh();
  /// The next day's toggle changed: signs today, unless today is signed already.
  void OnSignClick();
  /// Grants the reward of day signNum and saves the profile.
  void UserGift();
  /// The double button: a rewarded advertisement (reward "9").
  void addGold();
  /// Reward "9" arrived: the day's reward once more.
  void SDKchangeShowAddcoins();
  /// The close button.
  void CloseSign();

  static void RegisterMessages(MessageTable<SignView>& m);
  void Reflect(Reflector& r) override;
  void Start() override;

 private:
  void ShowMark(int index, bool shown);
  std::vector<bool> wired_;
};

}  // namespace qv::game
