/*
 * Two helpers over flat token arrays: one hops from tree to tree, one bulk-copies entries.
 */
#include "core/token.h"

namespace zv {

std::uint32_t last_tree(TokenSpan toks) {
  std::uint32_t last = 0;
  for (std::uint32_t i = 0; i < toks.size(); i = toks[i].next(i)) last = i;
  return last;
}

void append_tokens(TokenVec& out, TokenSpan toks) { out.insert(out.end(), toks.begin(), toks.end()); }

}  // namespace zv
