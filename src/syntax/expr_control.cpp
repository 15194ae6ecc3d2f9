// Control-flow expressions and closures: `if` (with let chains), `match`,
// loops, labels, and closure heads and bodies.
#include "syntax/parser.h"

namespace zv::syntax {

bool Parser::expr_if() {
  // An `else if` chain is read in a loop: it may be long.
  for (;;) {
    bump();  // `if`
    ExprFacts cond{cur_.pos};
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
  ExprFacts scrutinee{cur_.pos};
  if (!expr_assoc(kNoStructLiteral, 0, scrutinee)) return false;
  return expect_group(Delim::Brace) && expr_match_arms();
}

// Whether the pattern at flat index `pat` (to the cursor) is one
// parenthesized guard pattern, `(p if c)`.
bool Parser::holds_guard_pattern(std::uint32_t pat) const {
  if (!toks_[pat].is_group(Delim::Paren) || toks_[pat].next(pat) != cur_.pos) return false;
  for (std::uint32_t i = pat + 1; i < cur_.pos; i = toks_[i].next(i))
    if (toks_[i].is_ident("if")) return true;
  return false;
}

bool Parser::expr_match_arms() {
  GroupScope group(*this);
  bool ok = parse_inner_attrs();
  while (ok && !at_end()) {
    const std::uint32_t pat = cur_.pos;
    ok = parse_outer_attrs() && parse_pat_top() != nullptr;
    if (ok && peek_keyword("if") && holds_guard_pattern(pat)) {
      // rustc reads `(p if c)` before `=>` as the arm's own guard.
      fail_at(toks_[pat].span_open, "unexpected parentheses surrounding `match` arm pattern");
      return false;
    }
    if (ok && eat_keyword("if")) {
      ExprFacts guard{cur_.pos};
      ok = expr_assoc(kGuard, 0, guard);
    }
    ok = ok && expect_op("=>");
    ExprFacts body{cur_.pos};
    ok = ok && expr_assoc(kStmtExpr, 0, body);
    if (!ok || at_end()) break;
    // A block-like body may leave its comma out.
    if (body.block_like) {
      eat_op(",");
    } else {
      ok = expect_op(",");
    }
  }
  return ok;
}

bool Parser::expr_block_after_kw() {
  const Token* t = peek();
  if (t->is_ident("loop")) {
    bump();
    return parse_block();
  }
  if (t->is_ident("while")) {
    bump();
    ExprFacts cond{cur_.pos};
    if (!expr_assoc(kNoStructLiteral | kAllowLet, 0, cond)) return false;
  } else {
    bump();  // `for`
    eat_keyword("await");  // `for await x in s`: unstable, over an async iterator
    if (!parse_pat_top()) return false;
    if (eat_keyword("if")) {
      // A guard pattern at the top: `for x if c in y`, unstable.
      ExprFacts guard{cur_.pos};
      if (!expr_assoc(kNoStructLiteral | kGuard, 0, guard)) return false;
    }
    if (!expect_keyword("in")) return false;
    ExprFacts iter{cur_.pos};
    if (!expr_assoc(kNoStructLiteral, 0, iter)) return false;
  }
  return parse_block();
}

bool Parser::expr_labeled(ExprFacts& f) {
  if (!parse_lifetime() || !expect_op(":")) return false;
  f.block_like = true;
  Lookahead after_label(*this);
  if (after_label.peek_keyword("loop") || after_label.peek_keyword("while") ||
      after_label.peek_keyword("for"))
    return expr_block_after_kw();
  if (after_label.peek_block()) {
    f.is_block = true;
    return parse_block();
  }
  after_label.fail();
  return false;
}

bool Parser::expr_let(Restrictions r) {
  bump();  // `let`
  if (!parse_pat_top() || !expect_op("=")) return false;
  // The scrutinee binds tighter than `&&`, so a let chain continues after it.
  ExprFacts scrutinee{cur_.pos};
  return expr_assoc(r & kNoStructLiteral, kPrecLetScrutinee, scrutinee);
}

// `gen` opening a gen block or closure (edition 2024 reserves the word)
// rather than naming a value: `gen {`, unless the braces hold struct
// fields or a struct literal may not stand here (`if gen {`, where the
// block is the `if`'s); `gen move`; `gen ||`. `gen |x| y` stays a value
// and two `|` operators, which read the same tokens.
bool Parser::peek_gen_form(Restrictions r) const {
  if (peek_keyword("move", 1) || peek_punct("||", 1)) return true;
  const std::uint32_t g = tree_at(1);
  if (g == kNone || !toks_[g].is_group(Delim::Brace) || r.has(Restriction::NoStructLiteral)) return false;
  // Struct fields: `a: …`, `0: …`, `a, …`, `..base`.
  const std::uint32_t first = g + 1, end = g + 1 + toks_[g].len;
  if (first == end) return true;
  if (chars_at(first, "..")) return false;
  const Token& t = toks_[first];
  const std::uint32_t next = t.next(first);
  if (!(t.is_ident() || t.is_literal()) || next == end) return true;
  bool field = chars_at(next, ",") || op_at(next, ":");
  return !field;
}

// `const |…|` and `const move |…|`: a const closure, not a const item.
bool Parser::peek_const_closure() const { return peek_punct("|", 1) || peek_keyword("move", 1); }

bool Parser::expr_closure(Restrictions r) {
  if (peek_keyword("for") && !parse_for_binder()) return false;
  // Qualifiers in rustc's order: `const`, `static` (a coroutine), `async`,
  // `gen` (also after `async`), `move`.
  eat_keyword("const");
  eat_keyword("static");
  eat_keyword("async");
  if (peek_keyword("gen") && (peek_punct("|", 1) || peek_keyword("move", 1))) bump();
  if (!eat_keyword("move")) eat_keyword("use");  // `use ||`: unstable, captures by cheap clone
  if (peek_punct("||")) {
    bump();
    bump();
  } else if (peek_punct("|")) {
    bump();
    while (!peek_punct("|")) {
      if (!parse_outer_attrs()) return false;
      mark_pat_operand(false);
      if (!parse_pat_single()) return false;
      if (peek_op(":")) {
        bump();
        if (!parse_type()) return false;
      }
      if (peek_punct("|")) break;
      if (!expect_op(",")) return false;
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
  ExprFacts body{cur_.pos};
  return expr_assoc(r.without(kStmtBits | kAllowLet), 0, body);
}

}  // namespace zv::syntax
