// Shared pieces of join! and try_join!: the parsed input and the two
// binding statements that wrap and pin each future.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "core/builder.h"
#include "core/error.h"
#include "core/token.h"
#include "syntax/ast.h"

namespace zv {
class Arena;
}

namespace zv::join {

// The parsed input of both macros: the future expressions in input order.
// The nodes live in the call's arena; ranges index the parsed input.
struct Join {
  std::vector<const syntax::Expr*> future_exprs;
};

// The comma-separated list of expressions, a trailing comma allowed, parsed
// over the whole input. On failure `error` holds the only result.
struct ParsedJoin {
  Join join;
  std::optional<Error> error;
};
ParsedJoin parse_join(TokenSpan input, Arena& arena);

struct BoundFutures {
  // Element i: the two `let` statements of future i.
  std::vector<TokenVec> bindings;
  // Element i: the single identifier token `_fut<i>`.
  TokenVec idents;
};

// Takes the expressions over; `span` is the span of every future
// identifier. Cannot fail.
BoundFutures bind_futures(std::vector<const syntax::Expr*> future_exprs, SpanId span, Arena& arena);

// What join! and try_join! share: the input parsed and bound, then
// `{ bindings… rest }`, where `rest(b, idents)` writes what follows the
// binding statements; the compile error alone when the input does not parse.
template <class Rest>
TokenVec expand_bound(TokenSpan input, Arena& arena, Rest&& rest) {
  ParsedJoin parsed = parse_join(input, arena);
  if (parsed.error) {
    TokenVec out;
    append_compile_error(*parsed.error, out, arena);
    return out;
  }
  const BoundFutures futs = bind_futures(std::move(parsed.join.future_exprs), kCallSite, arena);
  return build(arena, [&](Builder& b) {
    b.open(Delim::Brace);
    for (const TokenVec& s : futs.bindings) b.append(s);
    rest(b, futs.idents);
    b.close();
  });
}

}  // namespace zv::join
