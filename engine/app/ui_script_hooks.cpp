// Gives the script runner what only the UI knows: where a control is on the
// screen (for "click") and what a label shows (for "expect ... text").

#include "engine/app/script_runner.h"
#include "engine/ui/ui_system.h"

namespace qv {
namespace {

const bool kUiHooksInstalled = [] {
  ScriptRunner::SetUiHooks(&ui::ScreenCentreOf, &ui::TextOf);
  return true;
}();

}  // namespace
}  // namespace qv
