// Control-flow expressions and closures: `if` (with let chains), `match`,
// loops, labels, and closure heads and bodies.
#include "syntax/parser.h"

namespace zv::syntax {

bool Parser::expr_if() {
  // An `else if` chain is read in a loop: it may be long.
  for (;;) {
    bump();  // `if`
    ExprFacts cond{pos_};
    if (!expr_assoc(kNoStructLiteral | kAllowLet, 0, cond)) return false;
    if (!parse_block()) return false;
    if (!eat_keyword("else")) return true;
    Lookahead after_else(*this);
    if (after_else.peek_keyword("if")) continue;
    if (!after_else.peek_block()) {
      after_else.fail();
      return false;
    }
    return parse_block();
  }
}

bool Parser::expr_match() {
  bump();  // `match`
  ExprFacts scrutinee{pos_};
  if (!expr_assoc(kNoStructLiteral, 0, scrutinee)) return false;
  if (!expect_group(Delim::Brace)) return false;
  GroupScope group(*this);
  bool ok = parse_inner_attrs();
  while (ok && !at_end()) {
    ok = parse_outer_attrs() && parse_pat_top() != nullptr;
    if (ok && eat_keyword("if")) {
      ExprFacts guard{pos_};
      ok = expr_assoc(kAllowLet, 0, guard);
    }
    ok = ok && expect_punct("=>");
    ExprFacts body{pos_};
    ok = ok && expr_assoc(kStmtExpr, 0, body);
    if (!ok || at_end()) break;
    // A block-like body may leave its comma out.
    if (body.block_like) {
      eat_punct(",");
    } else {
      ok = expect_punct(",");
    }
  }
  return ok;
}

bool Parser::expr_block_after_kw(ExprFacts& f) {
  const Token* t = peek();
  if (t->is_ident("loop")) {
    bump();
    return parse_block();
  }
  if (t->is_ident("while")) {
    bump();
    ExprFacts cond{pos_};
    if (!expr_assoc(kNoStructLiteral | kAllowLet, 0, cond)) return false;
  } else {
    bump();  // `for`
    if (!parse_pat_top() || !expect_keyword("in")) return false;
    ExprFacts iter{pos_};
    if (!expr_assoc(kNoStructLiteral, 0, iter)) return false;
  }
  return parse_block();
}

bool Parser::expr_labeled(ExprFacts& f) {
  if (!parse_lifetime() || !expect_punct(":")) return false;
  f.block_like = true;
  Lookahead after_label(*this);
  if (after_label.peek_keyword("loop") || after_label.peek_keyword("while") ||
      after_label.peek_keyword("for"))
    return expr_block_after_kw(f);
  if (after_label.peek_block()) {
    f.is_block = true;
    return parse_block();
  }
  after_label.fail();
  return false;
}

bool Parser::expr_let(Restrictions r) {
  bump();  // `let`
  if (!parse_pat_top() || !expect_punct("=")) return false;
  // The scrutinee binds tighter than `&&`, so a let chain continues after it.
  ExprFacts scrutinee{pos_};
  return expr_assoc(r & kNoStructLiteral, kPrecLetScrutinee, scrutinee);
}

bool Parser::expr_closure(Restrictions r) {
  if (peek_keyword("for") && !parse_for_binder()) return false;
  eat_keyword("async");
  eat_keyword("move");
  if (peek_punct("||")) {
    bump();
    bump();
  } else if (peek_punct("|")) {
    bump();
    while (!peek_punct("|")) {
      if (!parse_outer_attrs() || !parse_pat_single()) return false;
      if (peek_op(":")) {
        bump();
        if (!parse_type()) return false;
      }
      if (peek_punct("|")) break;
      if (!expect_punct(",")) return false;
    }
    bump();
  } else {
    fail("expected `|`");
    return false;
  }
  if (peek_punct("->")) {
    bump();
    bump();
    if (!parse_type_no_bounds()) return false;
    return parse_block();
  }
  ExprFacts body{pos_};
  return expr_assoc(r.without(kStmtBits | kAllowLet), 0, body);
}

}  // namespace zv::syntax
