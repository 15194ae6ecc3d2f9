// Patterns: bindings, paths, tuple structs, structs, tuples, slices,
// references, literals, ranges, macros, inline `const` blocks, invisible
// groups, and top-level alternatives.
#include "core/arena.h"
#include "syntax/parser.h"

namespace zv::syntax {

Pat* Parser::parse_pat_top() {
  if (failed()) return nullptr;
  std::uint32_t begin = cur_.pos;
  // One `|`, not the `||` of an empty closure nor `|=`.
  auto peek_vert = [&] { return peek_op("|"); };
  if (peek_vert()) bump();
  if (!parse_pat_single()) return nullptr;
  while (peek_vert()) {
    bump();
    if (!parse_pat_single()) return nullptr;
  }
  Pat* p = arena_.make<Pat>();
  p->range = range_from(begin);
  return p;
}

void Parser::mark_pat_operand(bool after_ref) {
  if (!peek_group(Delim::None) || !holds_several_trees(cur_.pos)) return;
  // `v @ ⟦A | B⟧` binds in one alternative, `|⟦A | B⟧|` ends the closure's
  // parameters early; `&⟦0..⟧` is ambiguous and `&⟦mut v⟧` a `&mut` pattern.
  auto alternatives = [](const Token& t) { return t.is_punct('|'); };
  auto range_or_alternatives = [](const Token& t) { return t.is_punct('|') || t.is_punct('.'); };
  std::uint32_t first = cur_.pos + 1;
  while (toks_[first].is_group(Delim::None) && toks_[first].len > 0) ++first;
  bool split = after_ref ? toks_[first].is_ident("mut") || fragment_top_has(cur_.pos, range_or_alternatives)
                         : fragment_top_has(cur_.pos, alternatives);
  if (split) mark_group(cur_.pos, kSplitByPosition);
}

// Looks ahead without moving, to tell `1..5` from the open `1..`. In `1.. if c` the word `if` is
// reserved and not among the exceptions, so the range ends before the guard.
bool Parser::can_begin_range_end() const {
  const Token* t = peek();
  if (!t) return false;
  if (t->is_literal() || t->is_group(Delim::None)) return true;
  if (t->is_punct('-')) return peek_literal(1);
  if (t->is_ident())
    return !is_reserved_word(t->text) || is_path_keyword(*t) || t->is_ident("const") ||
           t->is_ident("true") || t->is_ident("false");
  return peek_punct("::") || t->is_punct('<');
}

bool Parser::pat_range_end() {
  const Token* t = peek();
  if (t && t->is_punct('-')) {
    bump();
    t = peek();
    if (!peek_literal()) {
      fail("expected a literal");
      return false;
    }
  }
  if (!t) {
    fail("expected a pattern range bound");
    return false;
  }
  if (t->is_literal() || t->is_ident("true") || t->is_ident("false")) {
    bump();
    return true;
  }
  if (t->is_group(Delim::None)) {
    GroupScope group(*this);
    bool ok = parse_pat_top() != nullptr;
    return ok;
  }
  // Must come before the can_begin_range_end test, which accepts `const` too and would send the
  // block to parse_path.
  if (t->is_ident("const")) {
    bump();
    return parse_block();
  }
  if (can_begin_range_end()) return parse_path(PathStyle::Expr);
  fail("expected a pattern range bound");
  return false;
}

bool Parser::pat_list() {
  GroupScope group(*this);
  return comma_list([this] {
    if (!parse_pat_top()) return false;
    // A guard pattern: `(x if x > 0)`.
    if (!eat_keyword("if")) return true;
    ExprFacts guard{cur_.pos};
    return expr_assoc(kGuard, 0, guard);
  });
}

// `a: p`, `0: p`, or the shorthand `x`, `ref x`, `mut x`, `ref mut x`,
// `box ref x`.
bool Parser::pat_struct_field() {
  const Token* t = peek();
  bool named = t && ((t->is_literal() && !t->text.empty() && t->text[0] >= '0' &&
                      t->text[0] <= '9') ||
                     (t->is_ident() && peek_op(":", 1)));
  if (named) {
    bump();
    return expect_op(":") && parse_pat_top() != nullptr;
  }
  eat_keyword("box");
  eat_keyword("ref");
  eat_keyword("mut");
  return expect_ident();
}

Pat* Parser::parse_pat_single() {
  if (failed()) return nullptr;
  DepthGuard depth(*this);
  if (!depth) return nullptr;
  std::uint32_t begin = cur_.pos;
  if (!pat_single_kind()) return nullptr;
  Pat* p = arena_.make<Pat>();
  p->range = range_from(begin);
  return p;
}

bool Parser::pat_single_kind() {
  bool range_start = false;
  if (!pat_operand(&range_start)) return false;
  return !range_start || pat_range_tail();
}

// One pattern without a range after it; *range_start is set when what was
// read may begin one (`0..`, `A..=B`).
bool Parser::pat_operand(bool* range_start) {
  const Token* t = peek();
  if (!t) {
    fail("expected a pattern");
    return false;
  }
  if (t->is_group(Delim::None)) return pat_fragment(range_start);
  if (t->is_group(Delim::Paren) || t->is_group(Delim::Bracket)) return pat_list();
  if (t->is_literal() || t->is_ident("true") || t->is_ident("false")) {
    bump();
    *range_start = true;
    return true;
  }
  if (t->is_punct('-')) {
    bump();
    if (!peek_literal()) {
      fail("expected a literal");
      return false;
    }
    bump();
    *range_start = true;
    return true;
  }
  if (t->is_punct('&')) {
    bump();  // `&&p` is two reference patterns: the next `&` is the operand's
    eat_keyword("mut");
    mark_pat_operand(true);
    return pat_not_range();
  }
  if (peek_punct("..")) return pat_range_tail();  // `..` alone is the rest pattern
  if (t->is_ident("box")) {
    // Unstable, but rustc still reads it; the feature gate is its own.
    bump();
    return pat_not_range();
  }
  if (t->is_ident("_")) {
    bump();
    return true;
  }
  if (t->is_ident("ref") || t->is_ident("mut")) return pat_binding();
  if (t->is_ident("const") && peek_block(1)) {
    bump();
    *range_start = true;
    return parse_block();
  }
  if ((t->is_ident() && (!is_reserved_word(t->text) || is_path_keyword(*t))) ||
      peek_punct("::") || t->is_punct('<'))
    return pat_path_start(range_start);
  fail("expected a pattern");
  return false;
}

// The operand of `&` or `box`, which rustc does not let be a range:
// `&0..=9` must be `&(0..=9)` (the old `&0...9` excepted).
bool Parser::pat_not_range() {
  const std::uint32_t begin = cur_.pos;
  if (!parse_pat_single()) return false;
  for (std::uint32_t i = begin; i < cur_.pos; i = toks_[i].next(i)) {
    if (toks_[i].is_punct('@')) return true;  // `x @ 1..` binds, the range is its subpattern
    if (!toks_[i].is_punct('.')) continue;
    if (chars_at(i, "...")) return true;
    if (i == begin && i + 2 == cur_.pos) return true;  // `..`, the rest pattern
    fail_at(toks_[begin].is_group() ? toks_[begin].span_open : toks_[begin].span,
            "the range pattern here has ambiguous interpretation");
    return false;
  }
  return true;
}

// An invisible group: a fragment, which a `$p:path` may extend into a
// tuple struct or a struct pattern.
bool Parser::pat_fragment(bool* range_start) {
  const bool path = holds_plain_path(cur_.pos);
  {
    GroupScope group(*this);
    if (!parse_pat_top()) return false;
  }
  if (path && peek_group(Delim::Paren)) return pat_list();
  if (path && peek_group(Delim::Brace)) return parse_struct_body(StructOf::Pat);
  *range_start = true;
  return true;
}

// `ref x`, `ref mut x`, `mut x`, and the unstable `mut ref x` and `mut ref
// mut x`, each with an optional `@ p`.
bool Parser::pat_binding() {
  bool is_ref = peek()->is_ident("ref");
  bump();
  if (is_ref || eat_keyword("ref")) eat_keyword("mut");
  if (!expect_ident()) return false;
  if (!peek_punct("@")) return true;
  bump();
  mark_pat_operand(false);
  return parse_pat_single() != nullptr;
}

// `x @ p`, a path, a macro call, a tuple struct or a struct pattern.
bool Parser::pat_path_start(bool* range_start) {
  const Token* t = peek();
  if (t->is_ident() && !is_reserved_word(t->text) && peek(1) && peek(1)->is_punct('@')) {
    bump();
    bump();
    mark_pat_operand(false);
    return parse_pat_single() != nullptr;
  }
  if (!parse_path(PathStyle::Expr)) return false;
  const Token* n = peek();
  if (n && n->is_punct('!') && peek(1) && peek(1)->is_group() && peek(1)->delim != Delim::None) {
    bump();
    bump();
    return true;
  }
  if (n && n->is_group(Delim::Paren)) return pat_list();
  if (n && n->is_group(Delim::Brace)) return parse_struct_body(StructOf::Pat);
  *range_start = true;
  return true;
}

// `..=X`, `...X`, `..X`, `..`, or nothing: after a range start, or alone.
bool Parser::pat_range_tail() {
  if (peek_punct("..=") || peek_punct("...")) {
    bump();
    bump();
    bump();
    return pat_range_end();
  }
  if (peek_punct("..")) {
    bump();
    bump();
    if (can_begin_range_end()) return pat_range_end();
  }
  return true;
}

}  // namespace zv::syntax
