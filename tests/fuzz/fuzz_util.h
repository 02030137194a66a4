#pragma once
// Shared set-up of the game's fuzz harnesses: a quiet log, and the scratch folders of
// fuzz_scratch.h.

#include "engine/core/log.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace qv::fuzz {

/// Errors are the expected outcome of almost every input; writing them would be all the
/// fuzzer does.
inline void QuietLog() {
  Log::SetMinLevel(LogLevel::Error);
  Log::SetSink([](const LogRecord&) {});
}

}  // namespace qv::fuzz
