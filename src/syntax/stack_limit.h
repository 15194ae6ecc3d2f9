// How deep a parse may recurse: a fixed count of nested grammar levels,
// so that the answer is the input's alone, and behind it the stack left to
// the calling thread, so that a thread too small for the count still ends
// in an error instead of an overflow.
#pragma once

#include <cstdint>

namespace zv::syntax {

// Nested grammar levels (depth guards) a parse may hold: above what rustc
// itself compiles (rustc 1.95: 1,187 nested parentheses, one level each;
// 778 blocks, two each, the block and its statement; 5,462 negations),
// index chains `a[a[…]]` aside. At about 480 bytes a level at most, this
// fits an 8 MiB thread with room to spare; README's Limits has the figures.
inline constexpr std::uint32_t kMaxNesting = 6144;

class StackLimit {
 public:
  // Starts at the caller's frame. The thread's stack bounds are looked up
  // only once the parse has used a little stack: most inputs never get
  // there, and on a process's initial thread the lookup reads a file.
  StackLimit();
  // Whether the stack below the caller's frame still holds the safety
  // margin: room for the deepest frame chain between two checks, the
  // error path, and what the expansion needs after the parse.
  bool has_room();

 private:
  std::uintptr_t checked_below_;  // frames above this need no check
  std::uintptr_t floor_ = 0;      // lowest frame address allowed
  bool bounds_known_ = false;
};

}  // namespace zv::syntax
