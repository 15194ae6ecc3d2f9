/*
 * Alternates expression and comma until the scope ends: `a, b,` leaves at the loop test, `a, b` at
 * the `break`.
 */
#include "join/expr_list.h"

#include "syntax/parser.h"

namespace zv::join {

bool parse_expr_list(syntax::Parser& p, std::vector<const syntax::Expr*>& out) {
  while (!p.at_end()) {
    const syntax::Expr* e = p.parse_expr();
    if (!e) return false;
    out.push_back(e);
    if (p.at_end()) break;
    if (!p.expect_punct(",")) return false;
  }
  return true;
}

}  // namespace zv::join
