/*
 * Alternates expressions and commas, leaving the expressions already read in `out` on failure.
 */
#include "syntax/expr_list.h"

#include "syntax/parser.h"

namespace zv::syntax {

bool parse_expr_list(Parser& p, std::vector<const Expr*>& out) {
  while (!p.at_end()) {
    const Expr* e = p.parse_expr();
    if (!e) return false;
    out.push_back(e);
    // `a, b` stops here; `a, b,` stops at the loop test.
    if (p.at_end()) break;
    if (!p.expect_punct(",")) return false;
  }
  return true;
}

}  // namespace zv::syntax
