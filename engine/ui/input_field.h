#pragma once
// InputField: a line (or lines) of text typed by the player — the nickname.
//
// A press on it gives it the focus; typed text (Input::inputString(), UTF-8,
// Chinese from an IME included) is added at the end, Backspace removes the
// last character (a whole UTF-8 sequence), Return ends a single-line edit
// and Escape ends it with the text it had before. Losing the focus (a press
// elsewhere) ends the edit too; onEndEdit runs then with the text.
// characterLimit counts characters, not bytes. The placeholder shows while
// the text is empty.

#include <string>

#include "engine/core/color.h"
#include "engine/core/handle.h"
#include "engine/ui/pointer_event_data.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace qv::ui {

class Text;

class InputField : public Selectable {
  QV_COMPONENT(InputField)

 public:
  enum class ContentType { Standard, IntegerNumber, DecimalNumber, Alphanumeric, Password };
  enum class LineType { SingleLine, MultiLineSubmit, MultiLineNewline };

  Handle<Text> textComponent;
  Handle<Graphic> placeholder;
  /// Most characters (0: no limit).
  int characterLimit = 0;
  ContentType contentType = ContentType::Standard;
  LineType lineType = LineType::SingleLine;
  bool readOnly = false;
  Color caretColor = Color::FromBytes(50, 50, 50);
  /// Blinks per second.
  float caretBlinkRate = 0.85f;
  /// Canvas units.
  float caretWidth = 2.0f;
  UiEvent<std::string> onValueChanged;
  UiEvent<std::string> onEndEdit;

  const std::string& text() const { return text_; }
  /// Sets the text (cut to characterLimit), runs onValueChanged when it changed.
  void SetText(const std::string& value);
  void SetTextWithoutNotify(const std::string& value);
  bool isFocused() const { return focused_; }

  /// Takes the focus (as a press on it does).
  void ActivateInputField();
  /// Ends the edit; onEndEdit runs.
  void DeactivateInputField();

  void OnSelect() override;
  void OnDeselect() override;

  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;
  void Reflect(Reflector& r) override;

 private:
  void Set(std::string value, bool notify);
  /// True when the character may be typed at the end of the text.
  bool Accepts(char32_t c) const;
  void Refresh();

  std::string text_;
  std::string textBeforeEdit_;
  bool focused_ = false;
  float blinkStart_ = 0.0f;
};

}  // namespace qv::ui

QV_UI_ENUM_NAMES(InputField::ContentType, "Standard", "IntegerNumber", "DecimalNumber",
                 "Alphanumeric", "Password")
QV_UI_ENUM_NAMES(InputField::LineType, "SingleLine", "MultiLineSubmit", "MultiLineNewline")
