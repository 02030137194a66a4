/*
 * Edits UTF-8 text at its end while the field has focus. Selection starts an edit and deselection
 * or disabling ends it, with focused_ making both transitions happen once. During the edit,
 * LateUpdate applies the frame's keys and typed characters to text_, while setters go through Set.
 * Either way Refresh then copies the state to the text component, caret and placeholder.
 */
#include "engine/ui/input_field.h"

#include <cmath>

#include "engine/core/input.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/ui/event_system.h"
#include "engine/ui/text.h"
#include "engine/ui/utf8.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace qv::ui {
namespace {

// A page opens the phone's keyboard only for a focused HTML input: the page keeps a
// hidden one (web/shell.js) whose typing and composed (IME) text reach the game.
void PageKeyboard(bool open) {
#ifdef __EMSCRIPTEN__
  // The check lets a page that defines no textInput hook run without an error.
  EM_ASM({ if (Module.textInput) Module.textInput($0); }, open ? 1 : 0);
#else
  (void)open;
#endif
}

}  // namespace

QV_REGISTER_COMPONENT(InputField)

void InputField::SetText(const std::string& value) { Set(value, true); }
void InputField::SetTextWithoutNotify(const std::string& value) { Set(value, false); }

// The limit cuts by characters, not bytes, and zero or less means none. Accepts is not consulted,
// so code may set text that could not be typed. An unchanged value raises no event but is still
// shown again.
void InputField::Set(std::string value, bool notify) {
  if (characterLimit > 0 && Utf8::Length(value) > size_t(characterLimit))
    value = std::string(Utf8::Prefix(value, size_t(characterLimit)));
  if (value != text_) {
    text_ = std::move(value);
    if (notify) onValueChanged.Invoke(text_);
  }
  Refresh();
}

// Judges one character against the text so far, which suffices because typing only appends. A
// minus is taken only as the first character, and after "1.5" a second point is refused. Newlines
// pass through here too, so only Standard and Password take them.
bool InputField::Accepts(char32_t c) const {
  auto digit = [c] { return c >= '0' && c <= '9'; };
  switch (contentType) {
    case ContentType::Standard:
    case ContentType::Password: return true;
    case ContentType::IntegerNumber: return digit() || (c == '-' && text_.empty());
    case ContentType::DecimalNumber:
      return digit() || (c == '-' && text_.empty()) ||
             (c == '.' && text_.find('.') == std::string::npos);
    case ContentType::Alphanumeric:
      return digit() || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  }
  return true;
}

void InputField::Refresh() {
  if (Text* t = textComponent.Get()) {
    t->supportRichText = false;  // typed '<' is a character, not markup
    t->translatable = false;     // and what was typed is shown as typed
    t->text = contentType == ContentType::Password ? std::string(Utf8::Length(text_), '*') : text_;
    t->SetKeepEndVisible(lineType == LineType::SingleLine);
    bool caretOn = false;
    if (focused_ && !readOnly) {
      float period = caretBlinkRate > 0 ? 1.0f / caretBlinkRate : 0.0f;
      // The caret shows for the first half of each period: at rate 2 that is 0.25 of every 0.5
      // seconds. A rate of zero or less keeps it on.
      caretOn =
          period <= 0 || std::fmod(Time::unscaledTime() - blinkStart_, period) < period * 0.5f;
    }
    t->SetCaret(caretOn, caretColor, caretWidth);
  }
  if (Graphic* p = placeholder.Get()) p->SetEnabled(text_.empty());
}

void InputField::ActivateInputField() {
  if (focused_ || !IsActive() || !IsInteractable()) return;
  // Set before the selection below, so that an OnSelect it triggers returns at the check above
  // instead of starting the edit again.
  focused_ = true;
  PageKeyboard(true);
  // Kept for Escape, which puts this text back.
  textBeforeEdit_ = text_;
  blinkStart_ = Time::unscaledTime();
  if (World* w = world())
    if (auto& es = w->GetSystem<EventSystem>(); es.currentSelectedGameObject() != gameObject())
      es.SetSelectedGameObject(gameObject());
  Refresh();
}

void InputField::DeactivateInputField() {
  if (!focused_) return;
  // Cleared before the listeners run, so a second call from one of them, or from OnDisable after
  // OnDeselect, does not report the end twice.
  focused_ = false;
  PageKeyboard(false);
  Refresh();
  onEndEdit.Invoke(text_);
}

void InputField::OnSelect() {
  Selectable::OnSelect();
  ActivateInputField();
}

void InputField::OnDeselect() {
  DeactivateInputField();
  Selectable::OnDeselect();
}

void InputField::OnEnable() {
  Selectable::OnEnable();
  Refresh();
}

void InputField::OnDisable() {
  // Disabling the field in mid-edit still raises onEndEdit with the current text.
  DeactivateInputField();
  Selectable::OnDisable();
}

void InputField::LateUpdate() {
  if (!focused_) return;
  // A read-only field keeps its focus but ignores every key, Return and Escape included.
  if (readOnly) return Refresh();
  // Compared after all input is applied, so several characters typed in one frame raise one
  // onValueChanged.
  std::string before = text_;
  bool end = false, cancel = false;
  auto type = [&](char32_t c) {
    // Checked for each character, so a long burst of typing fills the field up to the limit and
    // drops the rest.
    if (characterLimit > 0 && Utf8::Length(text_) >= size_t(characterLimit)) return;
    if (!Accepts(c)) return;
    Utf8::Append(text_, c);
  };
  bool backspaceKey = Input::GetKeyDown(KeyCode::Backspace);
  if (backspaceKey) Utf8::PopBack(text_);
  const std::string& typed = Input::inputString();
  for (size_t i = 0; i < typed.size();) {
    char32_t c = Utf8::Next(typed, i);
    if (c == '\b') {
      // One press can arrive both as a key and as a typed '\b'; the key has already removed a
      // character, so this one is skipped.
      if (!backspaceKey) Utf8::PopBack(text_);
    } else if (c == '\n' || c == '\r') {
      if (lineType == LineType::MultiLineNewline)
        type('\n');
      else
        end = true;
    } else if (c >= 0x20 && c != 0x7F) {
      type(c);
    }
  }
  if (Input::GetKeyDown(KeyCode::Return)) {
    if (lineType == LineType::MultiLineNewline)
      type('\n');
    else
      end = true;
  }
  if (Input::GetKeyDown(KeyCode::Escape)) cancel = end = true;

  if (text_ != before) {
    // Restarting the blink keeps the caret visible while typing goes on.
    blinkStart_ = Time::unscaledTime();
    onValueChanged.Invoke(text_);
  }
  // Restored before the edit ends, so onEndEdit receives the old text.
  if (cancel && text_ != textBeforeEdit_) Set(textBeforeEdit_, true);
  if (end) {
    // Through the event system, so the selection and the edit end together.
    if (World* w = world();
        w && w->GetSystem<EventSystem>().currentSelectedGameObject() == gameObject())
      w->GetSystem<EventSystem>().SetSelectedGameObject(nullptr);
    else
      DeactivateInputField();
  }
  // Runs every focused frame even without input, because the caret's blinking is worked out from
  // the time here.
  Refresh();
}

void InputField::Reflect(Reflector& r) {
  Selectable::Reflect(r);
  r.Field("textComponent", textComponent);
  r.Field("placeholder", placeholder);
  // Bound straight to text_, so a value read in this way skips the limit and the change event;
  // OnEnable's Refresh brings it to the text component.
  r.Field("text", text_);
  r.Field("characterLimit", characterLimit);
  r.Field("contentType", contentType);
  r.Field("lineType", lineType);
  r.Field("readOnly", readOnly);
  r.Field("caretColor", caretColor);
  r.Field("caretBlinkRate", caretBlinkRate);
  r.Field("caretWidth", caretWidth);
  r.Field("onValueChanged", onValueChanged);
  r.Field("onEndEdit", onEndEdit);
}

}  // namespace qv::ui
