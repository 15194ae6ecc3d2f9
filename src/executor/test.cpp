#include "core/arena.h"
#include "core/error.h"
#include "core/expansions.h"

namespace zv::executor {

TokenVec test(TokenSpan, TokenSpan, Arena& arena) {
  TokenVec out;
  append_compile_error(Error::at(kCallSite, "`#[test]` is not implemented yet"), out, arena);
  return out;
}

}  // namespace zv::executor
