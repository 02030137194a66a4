#include "engine/core/load_work.h"

#include <chrono>

namespace qv {
namespace {

thread_local int tDepth = 0;
thread_local LoadWork::Taken tTaken;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

LoadWork::Scope::Scope() {
  if (tDepth++ == 0) start_ = Now();
}

LoadWork::Scope::~Scope() {
  // Only the outermost scope adds: its time already holds the inner ones'.
  if (--tDepth == 0) {
    tTaken.seconds += Now() - start_;
    ++tTaken.scopes;
  }
}

LoadWork::Taken LoadWork::Take() {
  Taken t = tTaken;
  tTaken = {};
  return t;
}

}  // namespace qv
