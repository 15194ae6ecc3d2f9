/*
 * Turns the input of a join into statements in two steps: the expressions that the first function
 * parses are handed to the second, which yields one identifier and one statement list per
 * expression, at matching indices.
 */
#include <utility>

#include "core/arena.h"
#include "core/builder.h"
#include "join/join.h"
#include "syntax/expr_list.h"
#include "syntax/parser.h"
#include "syntax/print.h"

namespace zv::join {

ParsedJoin parse_join(TokenSpan input, Arena& arena) {
  ParsedJoin r;
  std::vector<const syntax::Expr*>& exprs = r.join.future_exprs;
  r.error = syntax::parse_top_level(input, arena, [&](syntax::Parser& p) { return syntax::parse_expr_list(p, exprs); });
  // A failure midway can leave expressions already collected.
  if (r.error) exprs.clear();
  return r;
}

BoundFutures bind_futures(std::vector<const syntax::Expr*> future_exprs, SpanId span, Arena& arena) {
  BoundFutures r;
  r.bindings.reserve(future_exprs.size());
  r.idents.reserve(future_exprs.size());
  for (std::uint32_t i = 0; i < future_exprs.size(); ++i) {
    Builder(r.idents, arena, span).numbered_ident("_fut", i);
    const TokenSpan ident(&r.idents.back(), 1);
    const syntax::Expr& expr = *future_exprs[i];
    r.bindings.push_back(build(arena, [&](Builder& b) {
      b.q("let mut"_q).append(ident).q("= __zorvane_crate::future::maybe_done("_q);
      syntax::print_expr(expr, b);
      b.q(");"_q);
      // Reusing the name hides the unpinned value from later code, which therefore cannot move it;
      // the unchecked pin depends on that.
      b.q("let mut"_q).append(ident).q("= unsafe { __zorvane_crate::Pin::new_unchecked(&mut"_q).append(ident).q(") };"_q);
    }));
  }
  return r;
}

}  // namespace zv::join
