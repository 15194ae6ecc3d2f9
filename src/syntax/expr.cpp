// Expressions: precedence climbing over rustc's operator table, with its
// restrictions (no struct literal in scrutinees; statement position, where
// a block-like expression ends the statement).
#include "core/arena.h"
#include "syntax/parser.h"

namespace zv::syntax {

namespace {

// Binary precedence, lowest first, as rustc ranks them.
enum Prec : int {
  kPrecNone = 0,
  kPrecAssign = 1,  // right-associative
  kPrecRange = 2,   // non-associative
  kPrecOr = 3,
  kPrecAnd = 4,
  kPrecCompare = 5,  // non-associative; Parser::kPrecLetScrutinee
  kPrecBitOr = 6,
  kPrecBitXor = 7,
  kPrecBitAnd = 8,
  kPrecShift = 9,
  kPrecSum = 10,
  kPrecProduct = 11,
  kPrecCast = 12,
};

struct OpEntry {
  std::string_view text;
  int prec;
};

// Longest first: the host hands multi-character operators over as joint
// single characters, and rustc glues them greedily from the left.
constexpr OpEntry kOps[] = {
    {"<<=", kPrecAssign}, {">>=", kPrecAssign}, {"...", kPrecNone},    {"..=", kPrecRange},
    {"=>", kPrecNone},    {"->", kPrecNone},    {"::", kPrecNone},     {"==", kPrecCompare},
    {"!=", kPrecCompare}, {"<=", kPrecCompare}, {">=", kPrecCompare},  {"&&", kPrecAnd},
    {"||", kPrecOr},      {"+=", kPrecAssign},  {"-=", kPrecAssign},   {"*=", kPrecAssign},
    {"/=", kPrecAssign},  {"%=", kPrecAssign},  {"^=", kPrecAssign},   {"&=", kPrecAssign},
    {"|=", kPrecAssign},  {"<<", kPrecShift},   {">>", kPrecShift},    {"..", kPrecRange},
    {"=", kPrecAssign},   {"<", kPrecCompare},  {">", kPrecCompare},   {"+", kPrecSum},
    {"-", kPrecSum},      {"*", kPrecProduct},  {"/", kPrecProduct},   {"%", kPrecProduct},
    {"^", kPrecBitXor},   {"&", kPrecBitAnd},   {"|", kPrecBitOr},
};

bool is_tuple_index(std::string_view s) {
  // `0`, or `0.1` as the host hands `x.0.1` over.
  if (s.empty() || s[0] < '0' || s[0] > '9') return false;
  int dots = 0;
  for (char c : s) {
    if (c == '.') {
      if (++dots > 1) return false;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return s.back() != '.';
}

}  // namespace

Expr* Parser::parse_expr() { return parse_expr_r(kNoRestriction); }

Expr* Parser::parse_arm_body() { return parse_expr_r(kStmtExpr); }

Expr* Parser::parse_expr_r(std::uint8_t restrictions) {
  if (failed()) return nullptr;
  ExprFacts f;
  f.begin = pos_;
  if (!expr_assoc(restrictions, 0, f)) return nullptr;
  Expr* e = arena_.make<Expr>();
  e->range = {f.begin, pos_};
  e->is_path = f.is_path;
  e->is_single_ident = f.is_single_ident;
  e->is_block = f.is_block;
  e->paren_fragments = paren_fragments();
  return e;
}

void Parser::mark_fragment() {
  const Token& g = toks_[pos_];
  // One tree has no grouping to lose.
  if (g.len == 0 || toks_[pos_ + 1].next(pos_ + 1) == pos_ + 1 + g.len) return;
  if (!paren_marks_) paren_marks_ = arena_.make_array<std::uint8_t>(toks_.size());
  paren_marks_[pos_] = 1;
}

int Parser::peek_binop(int* len) const {
  static_assert(kPrecCompare == kPrecLetScrutinee);
  const Token* t = peek();
  if (!t) return kPrecNone;
  if (t->is_ident("as")) {
    *len = 1;
    return kPrecCast;
  }
  if (!t->is_punct() || std::string_view("<>=!&|+-*/%^.:").find(t->ch) == std::string_view::npos)
    return kPrecNone;
  for (const OpEntry& op : kOps) {
    if (op.text[0] != t->ch) continue;
    if (op_at(0, op.text)) {
      *len = static_cast<int>(op.text.size());
      return op.prec;
    }
  }
  return kPrecNone;
}

bool Parser::can_begin_expr(std::uint8_t r) const {
  const Token* t = peek();
  if (!t) return false;
  switch (t->kind) {
    case TokKind::Literal: return true;
    case TokKind::Group:
      return !(t->delim == Delim::Brace && (r & kNoStructLiteral));
    case TokKind::Ident: {
      if (!is_reserved_word(t->text)) return true;
      static constexpr std::string_view kStarts[] = {
          "async", "break", "const",  "continue", "false", "for",  "if",   "let",  "loop",
          "match", "move",  "return", "true",     "unsafe", "while", "self", "Self", "super",
          "crate", "_",     "static", "yield",    "box",   "do",   "try"};
      for (std::string_view k : kStarts)
        if (t->text == k) return true;
      return false;
    }
    case TokKind::Punct:
      switch (t->ch) {
        case '!': case '-': case '*': case '&': case '|': case '<': case '#':
          return true;
        case '\'': return peek_lifetime();
        case '.': return op_at(0, "..") && !op_at(0, "...");
        case ':': return op_at(0, "::");
        default: return false;
      }
  }
  return false;
}

bool Parser::expr_assoc(std::uint8_t r, int min_prec, ExprFacts& f) {
  if (!enter_depth()) return false;
  const std::uint32_t begin = pos_;
  bool ok = [&] {
    const std::uint8_t sub = r & ~kStmtBits;
    // A prefix range takes what follows as its end and stands alone.
    if (op_at(0, "..") && !op_at(0, "...")) {
      bool inclusive = op_at(0, "..=");
      bump();
      bump();
      if (inclusive) bump();
      f = ExprFacts{f.begin};
      if (inclusive || can_begin_expr(r)) {
        ExprFacts rhs{pos_};
        return expr_assoc(sub, kPrecRange + 1, rhs);
      }
      return true;
    }
    if (!expr_unary(r, f)) return false;
    // In statement position a block-like expression is a whole statement.
    if ((r & kStmtExpr) && f.block_like) return true;
    int last_prec = kPrecNone;
    for (;;) {
      int len = 0;
      int prec = peek_binop(&len);
      if (prec == kPrecNone || prec < min_prec) return true;
      if ((prec == kPrecCompare || prec == kPrecRange) && last_prec == prec) {
        if (prec == kPrecRange) return true;
        fail("comparison operators cannot be chained");
        return false;
      }
      f = ExprFacts{f.begin};
      last_prec = prec;
      for (int k = 0; k < len; ++k) bump();
      if (prec == kPrecCast) {
        if (!parse_type_no_bounds()) return false;
        continue;
      }
      ExprFacts rhs{pos_};
      if (prec == kPrecRange) {
        // `a..` may end here; `a..=` needs its end.
        if (len == 3 || can_begin_expr(r)) {
          if (!expr_assoc(sub, kPrecRange + 1, rhs)) return false;
        }
        continue;
      }
      int next_min = prec == kPrecAssign ? prec : prec + 1;
      if (!expr_assoc(sub, next_min, rhs)) return false;
    }
  }();
  leave_depth();
  // A whole expression, or the right side of an assignment, is bounded by
  // what surrounds it, not by precedence: a fragment there keeps its
  // meaning unparenthesized (and parentheses would draw unused_parens).
  if (ok && min_prec <= kPrecAssign && paren_marks_ && pos_ == toks_[begin].next(begin))
    paren_marks_[begin] = 0;
  return ok;
}

bool Parser::expr_unary(std::uint8_t r, ExprFacts& f) {
  bool attrs = false;
  if (peek_outer_attr()) {
    if (!parse_outer_attrs()) return false;
    attrs = true;
  }
  const Token* t = peek();
  if (t && t->is_punct() && (t->ch == '-' || t->ch == '!' || t->ch == '*' || t->ch == '&')) {
    bool ref = t->ch == '&';
    bump();
    if (ref) {
      // `&&x` is two borrows: the second `&` is read by the operand.
      if (peek_keyword("mut")) {
        bump();
      } else if (peek_keyword("raw") && (kw_at(1, "const") || kw_at(1, "mut"))) {
        bump();
        bump();
      }
    }
    if (!enter_depth()) return false;
    ExprFacts operand{pos_};
    bool ok = expr_unary(r & ~kStmtStart, operand);
    leave_depth();
    f = ExprFacts{f.begin};
    return ok;
  }
  if (!expr_postfix(r, f)) return false;
  if (attrs) f.is_single_ident = false;
  return true;
}

bool Parser::expr_postfix(std::uint8_t r, ExprFacts& f) {
  if (!expr_primary(r, f)) return false;
  for (;;) {
    const Token* t = peek();
    if (!t) return true;
    if (t->is_punct('?')) {
      bump();
    } else if (t->is_punct('.') && !op_at(0, "..")) {
      if (!expr_dot(f)) return false;
    } else if ((r & kStmtExpr) && f.block_like) {
      // rustc reads `.` and `?` after a block-like statement, but not a
      // call or an index.
      return true;
    } else if (t->is_group(Delim::Paren)) {
      if (!expr_call_args()) return false;
    } else if (t->is_group(Delim::Bracket)) {
      Scope s = enter_group();
      bool ok = parse_expr_r(kNoRestriction) != nullptr;
      leave_group(s);
      if (!ok) return false;
    } else {
      return true;
    }
    f = ExprFacts{f.begin};
  }
}

bool Parser::expr_dot(ExprFacts& f) {
  bump();  // `.`
  const Token* t = peek();
  if (t && t->is_ident("await")) {
    bump();
    return true;
  }
  if (t && t->is_literal()) {
    if (!is_tuple_index(t->text)) {
      fail("expected a field name or tuple index");
      return false;
    }
    bump();  // `x.0.1` arrives as one literal: two field accesses
    return true;
  }
  if (!expect_ident()) return false;
  bool turbofish = false;
  if (op_at(0, "::")) {
    bump();
    bump();
    if (!parse_generic_args()) return false;
    turbofish = true;
  }
  if (peek_group(Delim::Paren)) return expr_call_args();
  if (turbofish) {
    fail("expected parentheses");
    return false;
  }
  return true;
}

bool Parser::expr_call_args() {
  Scope s = enter_group();
  bool ok = true;
  while (ok && !at_end()) {
    ok = parse_expr_r(kNoRestriction) != nullptr;
    if (ok && !at_end()) ok = expect_punct(",");
  }
  leave_group(s);
  return ok;
}

bool Parser::expr_primary(std::uint8_t r, ExprFacts& f) {
  const Token* t = peek();
  if (!t) {
    fail("expected an expression");
    return false;
  }
  switch (t->kind) {
    case TokKind::Literal:
      bump();
      return true;
    case TokKind::Group:
      switch (t->delim) {
        case Delim::None: {
          // A fragment from `macro_rules!`: one whole expression.
          mark_fragment();
          Scope s = enter_group();
          bool ok = parse_expr_r(kNoRestriction) != nullptr;
          leave_group(s);
          return ok;
        }
        case Delim::Paren: return expr_paren(f);
        case Delim::Bracket: return expr_array();
        case Delim::Brace:
          f.is_block = f.block_like = true;
          return parse_block();
      }
      return false;
    case TokKind::Punct:
      if (peek_lifetime()) return expr_labeled(f);
      if (t->ch == '|') return expr_closure(r);
      if (op_at(0, "::") || t->ch == '<') {
        bool single = false;
        if (!parse_path(PathStyle::Expr, &single)) return false;
        return expr_after_path(r, f, false);
      }
      break;
    case TokKind::Ident: {
      std::string_view w = t->text;
      if (w == "true" || w == "false" || w == "_") {
        bump();
        return true;
      }
      if (w == "if") {
        f.block_like = true;
        return expr_if();
      }
      if (w == "match") {
        f.block_like = true;
        return expr_match();
      }
      if (w == "loop" || w == "while" || (w == "for" && !op_at(1, "<"))) {
        f.block_like = true;
        return expr_block_after_kw(f);
      }
      // `try { }` and `yield` are unstable but still rustc's syntax: read
      // them, and leave the feature gate to the compiler.
      if (w == "unsafe" || ((w == "const" || w == "try") && tok_at(1) &&
                            tok_at(1)->is_group(Delim::Brace))) {
        bump();
        f.block_like = true;
        return parse_block();
      }
      if (w == "async") {
        const Token* n = tok_at(1);
        bool mv = n && n->is_ident("move");
        const Token* b = tok_at(mv ? 2 : 1);
        if (b && b->is_group(Delim::Brace)) {
          bump();
          if (mv) bump();
          return parse_block();
        }
        return expr_closure(r);
      }
      if (w == "move" || w == "for") return expr_closure(r);
      if (w == "return" || w == "yield") {
        bump();
        if (can_begin_expr(r)) return parse_expr_r(kNoRestriction) != nullptr;
        return true;
      }
      if (w == "break" || w == "continue") {
        bump();
        if (peek_lifetime()) {
          bump();
          bump();
        }
        if (w == "break" && can_begin_expr(r))
          return parse_expr_r(r & kNoStructLiteral) != nullptr;
        return true;
      }
      if (w == "let" && (r & kAllowLet)) return expr_let(r);
      if (!is_reserved_word(w) || is_path_keyword(*t)) {
        bool single = false;
        if (!parse_path(PathStyle::Expr, &single)) return false;
        return expr_after_path(r, f, single);
      }
      break;
    }
  }
  fail("expected an expression");
  return false;
}

bool Parser::expr_after_path(std::uint8_t r, ExprFacts& f, bool single_ident) {
  const Token* t = peek();
  if (t && t->is_punct('!') && !op_at(0, "!=")) {
    const Token* g = tok_at(1);
    if (g && g->is_group() && g->delim != Delim::None) {
      bump();
      bump();
      // `m! { … }` opening a statement is a statement of its own unless a
      // method call or `?` follows.
      if (g->delim == Delim::Brace && (r & kStmtStart)) {
        const Token* n = peek();
        f.block_like = !(n && (n->is_punct('?') || (n->is_punct('.') && !op_at(0, ".."))));
      }
      return true;
    }
  }
  if (t && t->is_group(Delim::Brace) && !(r & kNoStructLiteral)) return expr_struct_body();
  f.is_path = true;
  f.is_single_ident = single_ident;
  return true;
}

bool Parser::expr_struct_body() {
  Scope s = enter_group();
  bool ok = true;
  while (ok && !at_end()) {
    if (!parse_outer_attrs()) {
      ok = false;
      break;
    }
    if (op_at(0, "..") && !op_at(0, "..=")) {
      bump();
      bump();
      if (!at_end()) ok = parse_expr_r(kNoRestriction) != nullptr;
      break;  // anything after the base is left unread
    }
    const Token* t = peek();
    bool named = t && t->is_literal() && is_tuple_index(t->text);
    if (named) {
      bump();
    } else if (!expect_ident()) {
      ok = false;
      break;
    }
    if (named || (peek_punct(":") && !op_at(0, "::"))) {
      ok = expect_punct(":") && parse_expr_r(kNoRestriction) != nullptr;
    }
    if (ok && !at_end()) ok = expect_punct(",");
  }
  leave_group(s);
  return ok;
}

bool Parser::expr_paren(ExprFacts& f) {
  Scope s = enter_group();
  bool ok = true;
  if (!at_end()) {
    ok = parse_expr_r(kNoRestriction) != nullptr;
    // One element without a comma is a parenthesized expression, whose
    // content is read by a single rule; after a comma it is a tuple.
    if (ok && peek_punct(",")) {
      while (ok && eat_punct(",") && !at_end()) {
        ok = parse_expr_r(kNoRestriction) != nullptr;
        if (ok && !at_end() && !peek_punct(",")) ok = expect_punct(",");
      }
    }
  }
  leave_group(s);
  return ok;
}

bool Parser::expr_array() {
  Scope s = enter_group();
  bool ok = true;
  if (!at_end()) {
    ok = parse_expr_r(kNoRestriction) != nullptr;
    if (ok && peek_punct(";")) {
      bump();
      ok = parse_expr_r(kNoRestriction) != nullptr;
    } else {
      while (ok && !at_end()) {
        ok = expect_punct(",");
        if (ok && !at_end()) ok = parse_expr_r(kNoRestriction) != nullptr;
      }
    }
  }
  leave_group(s);
  return ok;
}

}  // namespace zv::syntax
