#include "syntax/stack_limit.h"

#include <cstddef>

#if defined(_WIN32)
// Declared here rather than through <windows.h>, whose macros would leak
// into the sources that build.rs compiles together with this one.
extern "C" __declspec(dllimport) void __stdcall GetCurrentThreadStackLimits(
#if defined(_WIN64)
    unsigned long long* low, unsigned long long* high);
#else
    unsigned long* low, unsigned long* high);
#endif
#elif defined(__APPLE__) || defined(__linux__)
#include <pthread.h>
#endif
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define ZV_STACK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZV_STACK_ASAN 1
#endif
#endif

namespace zv::syntax {

namespace {

// Stack the parse uses before the bounds are looked up at all.
constexpr std::uintptr_t kUnchecked = 16 * 1024;
#ifdef ZV_STACK_ASAN
// AddressSanitizer's redzones make each frame several times larger.
constexpr std::uintptr_t kMargin = 512 * 1024;
#else
constexpr std::uintptr_t kMargin = 128 * 1024;
#endif
// When the thread's stack is unknown, or the frame lies outside it (the host
// switched to a stack segment of its own): as much as any thread the
// compiler runs us on can be trusted to have.
constexpr std::uintptr_t kUnknownBudget = 256 * 1024;

// An address in the current frame on the real stack: AddressSanitizer may
// keep locals on a fake stack on the heap, so not the address of a local.
std::uintptr_t stack_frame_address() {
#if defined(_MSC_VER) && !defined(__clang__)
  return reinterpret_cast<std::uintptr_t>(_AddressOfReturnAddress());
#else
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
#endif
}

// The calling thread's stack as [low, high); false when unknown.
bool thread_stack_bounds(std::uintptr_t* low, std::uintptr_t* high) {
#if defined(_WIN32)
#if defined(_WIN64)
  unsigned long long lo = 0, hi = 0;
#else
  unsigned long lo = 0, hi = 0;
#endif
  GetCurrentThreadStackLimits(&lo, &hi);
  *low = static_cast<std::uintptr_t>(lo);
  *high = static_cast<std::uintptr_t>(hi);
  return lo < hi;
#elif defined(__APPLE__)
  pthread_t self = pthread_self();
  *high = reinterpret_cast<std::uintptr_t>(pthread_get_stackaddr_np(self));
  std::size_t size = pthread_get_stacksize_np(self);
  *low = *high - size;
  return size != 0 && *low < *high;
#elif defined(__linux__)
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return false;
  void* addr = nullptr;
  std::size_t size = 0;
  bool ok = pthread_attr_getstack(&attr, &addr, &size) == 0 && size != 0;
  pthread_attr_destroy(&attr);
  *low = reinterpret_cast<std::uintptr_t>(addr);
  *high = *low + size;
  return ok;
#else
  (void)low;
  (void)high;
  return false;
#endif
}

}  // namespace

StackLimit::StackLimit() {
  std::uintptr_t here = stack_frame_address();
  checked_below_ = here > kUnchecked ? here - kUnchecked : 0;
}

bool StackLimit::has_room() {
  std::uintptr_t here = stack_frame_address();
  if (here > checked_below_) return true;
  if (!bounds_known_) {
    // The stack grows down on every target we build for.
    std::uintptr_t low = 0, high = 0;
    if (thread_stack_bounds(&low, &high) && here > low && here < high) {
      floor_ = here - low > kMargin ? low + kMargin : here;
    } else {
      std::uintptr_t start = checked_below_ + kUnchecked;
      floor_ = start > kUnknownBudget ? start - kUnknownBudget : 0;
    }
    checked_below_ = floor_;
    bounds_known_ = true;
  }
  return here > floor_;
}

}  // namespace zv::syntax
