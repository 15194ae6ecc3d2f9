#include "core/arena.h"
#include "core/error.h"
#include "core/expansions.h"

namespace zv::join {

static TokenVec not_yet(const char* what, Arena& arena) {
  TokenVec out;
  append_compile_error(Error::at(kCallSite, std::string(what) + " is not implemented yet"), out, arena);
  return out;
}

TokenVec join(TokenSpan, Arena& arena) { return not_yet("`join!`", arena); }
TokenVec try_join(TokenSpan, Arena& arena) { return not_yet("`try_join!`", arena); }

}  // namespace zv::join
