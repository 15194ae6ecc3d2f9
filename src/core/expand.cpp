/*
 * Maps a macro id to its expansion function and returns one token stream, with errors handled here
 * also delivered as tokens.
 */
#include "core/arena.h"
#include "core/error.h"
#include "core/expansions.h"

namespace zv {

static_assert(kMacros.size() == 6, "each row of the macro table needs its case in expand()");

TokenVec expand(MacroId id, const std::vector<TokenVec>& inputs, Arena& arena) {
  static const TokenVec kEmpty;
  const TokenVec& first = inputs.empty() ? kEmpty : inputs[0];
  switch (id) {
    case MacroId::Join: return join::join(first, arena);
    case MacroId::TryJoin: return join::try_join(first, arena);
    case MacroId::Select: return select::select(first, arena);
    case MacroId::SelectBiased: return select::select_biased(first, arena);
    // Stream 0 holds the attribute's arguments and stream 1 the item; given one stream, the item
    // is empty.
    case MacroId::Test: return executor::test(first, inputs.size() > 1 ? TokenSpan(inputs[1]) : TokenSpan(), arena);
    case MacroId::StreamSelect: {
      Expanded r = stream_select::stream_select(first, arena);
      // A member is not moved implicitly on return, so without std::move the tokens would be
      // copied.
      if (!r.error) return std::move(r.tokens);
      TokenVec out;
      append_compile_error(*r.error, out, arena);
      return out;
    }
  }
  // Reached only by an id outside the enumerators, such as a cast integer 6.
  TokenVec out;
  append_compile_error(Error::at(kCallSite, "unknown macro"), out, arena);
  return out;
}

}  // namespace zv
