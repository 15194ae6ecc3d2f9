// Statements and blocks: `let` (also with `else`), items, expression
// statements with the block-like rule, macro statements, empty `;`.
#include "core/arena.h"
#include "syntax/parser.h"

namespace zv::syntax {

bool Parser::parse_block() {
  if (failed()) return false;
  if (peek_group(Delim::None) && peek_block()) {
    // A `$b:block` fragment: the block it holds.
    DepthGuard depth(*this);
    if (!depth) return false;
    GroupScope fragment(*this);
    return parse_block();
  }
  if (!expect_group(Delim::Brace)) return false;
  GroupScope group(*this);
  bool ok = parse_block_contents(nullptr, nullptr, nullptr);
  return ok;
}

bool Parser::parse_block_contents(Range* inner_attrs, Range* stmts, Range* last_stmt) {
  if (failed()) return false;
  if (!parse_inner_attrs(inner_attrs)) return false;
  std::uint32_t begin = cur_.pos;
  Range last = range_from(begin);
  while (!at_end()) {
    // A `;` alone is no statement.
    if (peek_punct(";")) {
      bump();
      continue;
    }
    bool more = true;
    if (!parse_stmt(&last, &more)) return false;
    // An expression not followed by `;` ends what the block reads; what
    // follows is reported as unread content once the grammar is done.
    if (!more) break;
  }
  if (stmts) *stmts = range_from(begin);
  if (last_stmt) *last_stmt = last;
  return true;
}

bool Parser::peek_macro_stmt() const {
  // `path ! (…)` with a plain path: `macro_rules! name { … }` is an item.
  std::uint32_t n = 0;
  if (peek_punct("::")) n = 2;
  for (;;) {
    const Token* t = peek(n);
    if (!t || !t->is_ident()) return false;
    if (is_reserved_word(t->text) && !is_path_keyword(*t)) return false;
    ++n;
    if (!peek_punct("::", n)) break;
    n += 2;
  }
  const Token* bang = peek(n);
  const Token* g = peek(n + 1);
  return bang && bang->is_punct('!') && g && g->is_group() && g->delim != Delim::None;
}

bool Parser::parse_stmt(Range* last_stmt, bool* more) {
  DepthGuard depth(*this);
  if (!depth) return false;
  std::uint32_t begin = cur_.pos;
  if (!parse_stmt_kind(more)) return false;
  *last_stmt = range_from(begin);
  return true;
}

bool Parser::parse_stmt_kind(bool* more) {
  // A `macro_rules!` fragment holding whole statements.
  if (peek_group(Delim::None) && !is_vis_fragment(cur_.pos)) {
    Mark m = mark();
    bool stmt_like = false;
    bool ok = true;
    {
      GroupScope group(*this);
      // What follows the statement's attributes tells.
      Mark inner = mark();
      if (!parse_outer_attrs()) return false;
      stmt_like = peek_let_stmt() || peek_stmt_item();
      reset(inner);
      if (stmt_like) ok = parse_fragment_stmts();
    }
    if (stmt_like) {
      // Its own `;` ends it; else the printer adds the one a `let` needs.
      if (ok && eat_op(";") && paren_marks_) paren_marks_[m.pos] &= ~kEndsStmt;
      return ok;
    }
    reset(m);
  }
  if (!parse_outer_attrs()) return false;
  if (peek_let_stmt()) return parse_local();
  // A `$v:vis` fragment can only begin an item.
  if ((peek_group(Delim::None) && is_vis_fragment(cur_.pos)) || peek_stmt_item()) return parse_item_after_attrs();
  ExprFacts f{cur_.pos};
  if (!expr_assoc(kStmtExpr | kStmtStart, 0, f)) return false;
  if (at_end() || eat_op(";")) return true;
  // A `$s:stmt` fragment is a whole statement, which another may follow;
  // among other tokens it needs its `;` then.
  if (toks_[f.begin].is_group(Delim::None) && cur_.pos == toks_[f.begin].next(f.begin)) {
    if (!f.block_like) mark_group(f.begin, kEndsStmt);
    return true;
  }
  if (!f.block_like) *more = false;
  return true;
}

// An item as a statement. `default` and `safe` qualify items only in
// impls, traits and extern blocks; in a block rustc reads them as names.
// `use ||` is a closure, not a `use` item.
bool Parser::peek_stmt_item() const {
  return !peek_macro_stmt() && peek_item_start() && !peek_keyword("default") && !peek_keyword("safe") &&
         !(peek_keyword("use") && peek_punct("|", 1));
}

// `let`, or the unstable `super let` (a temporary that outlives its block).
bool Parser::peek_let_stmt() const { return peek_keyword("let") || (peek_keyword("super") && peek_keyword("let", 1)); }

bool Parser::parse_fragment_stmts() {
  while (!at_end()) {
    if (peek_punct(";")) {
      bump();
      continue;
    }
    Range ignored;
    bool more = true;
    if (!parse_stmt(&ignored, &more)) return false;
    if (!more) break;
  }
  return true;
}

bool Parser::parse_local() {
  if (peek_keyword("super")) bump();
  bump();  // `let`
  // `let A | B = x` must be written `let (A | B) = x`.
  const std::uint32_t pat = cur_.pos;
  if (!peek_op("|") && !parse_pat_single()) return false;
  if (peek_op("|")) {
    fail_at(toks_[pat].is_group() ? toks_[pat].span_open : toks_[pat].span,
            "`let` bindings require top-level or-patterns in parentheses");
    return false;
  }
  if (peek_op(":")) {
    bump();
    if (!parse_type()) return false;
  }
  if (peek_op("=")) {
    bump();
    std::uint32_t init = cur_.pos;
    ExprFacts f{init};
    if (!expr_assoc({}, 0, f)) return false;
    if (peek_keyword("else")) {
      // `let x = a && b else { … }` would read as a let chain.
      if (f.lazy_op) {
        fail_at(toks_[init].is_group() ? toks_[init].span_open : toks_[init].span,
                std::string("a `") + f.lazy_op + f.lazy_op + "` expression cannot be directly assigned in `let...else`");
        return false;
      }
      // As in rustc: `let x = if a { b } else { c } else { … }` would read
      // ambiguously, so the initializer may not end with `}`.
      const Token& lastt = toks_[init + last_tree(toks_.subspan(init, cur_.pos - init))];
      if (lastt.is_group(Delim::Brace)) {
        fail_at(lastt.span_close,
                "right curly brace `}` before `else` in a `let...else` statement not allowed");
        return false;
      }
      bump();
      if (!parse_block()) return false;
    }
  }
  // A `$s:stmt` fragment ends the statement without a `;`, which it needs
  // among other tokens.
  if (at_fragment_end()) {
    mark_group(cur_.scope_group, kEndsStmt);
    return true;
  }
  return expect_op(";");
}

}  // namespace zv::syntax
