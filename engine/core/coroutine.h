#pragma once
// <coroutine>, also where the standard library still has it only as
// <experimental/coroutine> (the libc++ of Debian's emscripten, for the web build).

#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
