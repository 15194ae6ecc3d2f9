#include "core/arena.h"
#include "core/error.h"
#include "core/expansions.h"

namespace zv::stream_select {

Expanded stream_select(TokenSpan, Arena&) {
  return {{}, Error::at(kCallSite, "`stream_select!` is not implemented yet")};
}

}  // namespace zv::stream_select
