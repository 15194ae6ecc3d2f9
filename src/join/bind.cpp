#include <utility>

#include "core/arena.h"
#include "core/builder.h"
#include "join/join.h"
#include "syntax/parser.h"
#include "syntax/print.h"

namespace zv::join {

ParsedJoin parse_join(TokenSpan input, Arena& arena) {
  ParsedJoin r;
  std::vector<const syntax::Expr*>& exprs = r.join.future_exprs;
  r.error = syntax::parse_top_level(input, arena, [&](syntax::Parser& p) {
    while (!p.at_end()) {
      const syntax::Expr* e = p.parse_expr();
      if (!e) return false;
      exprs.push_back(e);
      if (p.at_end()) break;
      if (!p.expect_punct(",")) return false;
    }
    return true;
  });
  if (r.error) exprs.clear();
  return r;
}

BoundFutures bind_futures(TokenSpan input, std::vector<const syntax::Expr*> future_exprs, SpanId span,
                          Arena& arena) {
  BoundFutures r;
  r.bindings.reserve(future_exprs.size());
  r.idents.reserve(future_exprs.size());
  for (std::uint32_t i = 0; i < future_exprs.size(); ++i) {
    Builder(r.idents, arena, span).numbered_ident("_fut", i);
    const TokenSpan ident(&r.idents.back(), 1);
    const syntax::Expr& expr = *future_exprs[i];
    TokenVec& stmts = r.bindings.emplace_back();
    stmts.reserve(expr.range.size() + 34);  // the two statements around the expression
    Builder b(stmts, arena);
    b.q("let mut").append(ident).q("= __zorvane_crate::future::maybe_done(");
    syntax::print_expr(input, expr, stmts);
    b.q(");");
    b.q("let mut").append(ident).q("= unsafe { __zorvane_crate::Pin::new_unchecked(&mut").append(ident).q(") };");
  }
  return r;
}

}  // namespace zv::join
