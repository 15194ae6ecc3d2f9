#include "core/arena.h"
#include "core/error.h"
#include "core/expansions.h"

namespace zv::select {

static TokenVec not_yet(const char* what, Arena& arena) {
  TokenVec out;
  append_compile_error(Error::at(kCallSite, std::string(what) + " is not implemented yet"), out, arena);
  return out;
}

TokenVec select(TokenSpan, Arena& arena) { return not_yet("`select!`", arena); }
TokenVec select_biased(TokenSpan, Arena& arena) { return not_yet("`select_biased!`", arena); }

}  // namespace zv::select
