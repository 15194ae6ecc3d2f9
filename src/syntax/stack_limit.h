// How deep a parse may still recurse: bounded by the stack left to the
// calling thread, not by a count, so that any nesting the compiler itself
// accepts is read, and deeper input ends in an error instead of an overflow.
#pragma once

#include <cstdint>

namespace zv::syntax {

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
