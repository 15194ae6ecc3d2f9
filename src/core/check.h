// Internal checks: a broken invariant of the core fails the macro call with
// a message, never the process, and in every build. The C ABI turns the
// failure into a status and the message, the bridge into a compile error at
// the invocation (not a panic, which ends a host built to abort on one).
#pragma once

namespace zv {

// Fails the current call: throws, naming the broken invariant. Cold, so
// that the checks on the output writer's every byte stay off the hot path.
#if defined(__GNUC__)
[[noreturn]] __attribute__((cold)) void internal_failure(const char* what);
#else
[[noreturn]] void internal_failure(const char* what);
#endif

inline void internal_check(bool ok, const char* what) {
  if (!ok) [[unlikely]]
    internal_failure(what);
}

}  // namespace zv
