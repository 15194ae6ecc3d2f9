// Expressions: precedence climbing over rustc's operator table, with its
// restrictions (no struct literal in scrutinees; statement position, where
// a block-like expression ends the statement).
#include <array>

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

// How an operator chains with itself: `a = b = c` nests to the right,
// `a - b - c` to the left, and `a == b == c` not at all.
enum class Fixity : std::uint8_t { Left, Right, None };

struct OpEntry {
  std::string_view text;
  int prec;
  Fixity fixity = Fixity::Left;
};

constexpr Fixity kAssign = Fixity::Right;
constexpr Fixity kNonAssoc = Fixity::None;

// The binary operators; which one stands at the cursor is decided by the
// glued-operator rule (kGluedOps), so `<=` is never read as `<`.
constexpr OpEntry kOps[] = {
    {"<<=", kPrecAssign, kAssign},   {">>=", kPrecAssign, kAssign},   {"..=", kPrecRange, kNonAssoc},
    {"==", kPrecCompare, kNonAssoc}, {"!=", kPrecCompare, kNonAssoc}, {"<=", kPrecCompare, kNonAssoc},
    {">=", kPrecCompare, kNonAssoc}, {"&&", kPrecAnd},                {"||", kPrecOr},
    {"+=", kPrecAssign, kAssign},    {"-=", kPrecAssign, kAssign},    {"*=", kPrecAssign, kAssign},
    {"/=", kPrecAssign, kAssign},    {"%=", kPrecAssign, kAssign},    {"^=", kPrecAssign, kAssign},
    {"&=", kPrecAssign, kAssign},    {"|=", kPrecAssign, kAssign},    {"<<", kPrecShift},
    {">>", kPrecShift},              {"..", kPrecRange, kNonAssoc},   {"=", kPrecAssign, kAssign},
    {"<", kPrecCompare, kNonAssoc},  {">", kPrecCompare, kNonAssoc},  {"+", kPrecSum},
    {"-", kPrecSum},                 {"*", kPrecProduct},             {"/", kPrecProduct},
    {"%", kPrecProduct},             {"^", kPrecBitXor},              {"&", kPrecBitAnd},
    {"|", kPrecBitOr},
};

constexpr OpEntry kCast = {"as", kPrecCast};

// The characters that begin an entry of kOps, for a quick "no operator".
constexpr std::array<bool, 256> kOpFirstChars = [] {
  std::array<bool, 256> first{};
  for (const OpEntry& op : kOps) first[static_cast<unsigned char>(op.text[0])] = true;
  return first;
}();

// The keywords that can begin an expression, each with the form it
// begins: can_begin_expr and expr_word both read this one table. `box`
// begins one for rustc (under a feature gate), but no rule here reads it.
enum class WordForm : std::uint8_t {
  Value, If, Match, Loop, For, Unsafe, Const, Try, Do, AsyncGen, Closure, Jump, Let, Path, Unread,
};

struct ExprKeyword {
  std::string_view word;
  WordForm form;
};

constexpr ExprKeyword kExprKeywords[] = {
    {"true", WordForm::Value},       {"false", WordForm::Value},    {"_", WordForm::Value},
    {"if", WordForm::If},            {"match", WordForm::Match},    {"loop", WordForm::Loop},
    {"while", WordForm::Loop},       {"for", WordForm::For},        {"unsafe", WordForm::Unsafe},
    {"const", WordForm::Const},      {"try", WordForm::Try},        {"async", WordForm::AsyncGen},
    {"move", WordForm::Closure},     {"static", WordForm::Closure}, {"return", WordForm::Jump},
    {"yield", WordForm::Jump},       {"become", WordForm::Jump},    {"break", WordForm::Jump},
    {"continue", WordForm::Jump},    {"let", WordForm::Let},        {"self", WordForm::Path},
    {"Self", WordForm::Path},        {"super", WordForm::Path},     {"crate", WordForm::Path},
    {"box", WordForm::Unread},       {"do", WordForm::Do},
};

const ExprKeyword* find_expr_keyword(std::string_view w) {
  for (const ExprKeyword& k : kExprKeywords)
    if (same_text(k.word, w)) return &k;
  return nullptr;
}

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

Expr* Parser::parse_expr() { return parse_expr_r({}); }

Expr* Parser::parse_arm_body() { return parse_expr_r(kStmtExpr); }

Expr* Parser::parse_expr_r(Restrictions r) {
  if (failed()) return nullptr;
  ExprFacts f;
  f.begin = cur_.pos;
  if (!expr_assoc(r, 0, f)) return nullptr;
  Expr* e = arena_.make<Expr>();
  e->range = range_from(f.begin);
  e->is_single_ident = f.is_single_ident;
  e->is_block = f.is_block;
  return e;
}

void Parser::mark_group(std::uint32_t i, std::uint8_t bits) {
  if (!paren_marks_) {
    paren_marks_ = arena_.make_array<std::uint8_t>(toks_.size());
    stream_->paren_fragments.marks = paren_marks_;
  }
  paren_marks_[i] |= bits;
}

bool Parser::holds_several_trees(std::uint32_t group) const {
  const Token& g = toks_[group];
  return g.len > 0 && toks_[group + 1].next(group + 1) != group + 1 + g.len;
}

namespace {

// `continue`, `break`, `return`, `yield`: alone they read what follows as
// their label or operand (`⟦continue⟧ as u8`).
bool takes_operand(const Token& t) {
  return t.is_ident("continue") || t.is_ident("break") || t.is_ident("return") || t.is_ident("yield");
}

bool is_brace_group(const Token& t) { return t.is_group(Delim::Brace); }

}  // namespace

void Parser::mark_fragment(Restrictions r) {
  // One tree has no grouping to lose, but for a keyword that takes an operand.
  if (!holds_several_trees(cur_.pos) && !takes_operand(toks_[look_through(toks_, cur_.pos)])) return;
  mark_group(cur_.pos, kOperandFragment);
  // A head ends at a brace of its top level: `if ⟦k == P { a }⟧ {`.
  if (r.has(Restriction::NoStructLiteral) && holds_several_trees(cur_.pos) &&
      fragment_top_has(cur_.pos, is_brace_group))
    mark_group(cur_.pos, kSplitByPosition);
}

void Parser::mark_block_like_first(std::uint32_t begin) {
  const std::uint32_t scope = cur_.scope_group;
  if (scope == kNone || begin != scope + 1 || !toks_[scope].is_group(Delim::None)) return;
  // Where a statement goes on after a block-like expression, so do we.
  const Token* t = peek();
  if (!t || t->is_punct('?') || peek_op(".")) return;
  if (!paren_marks_) return;  // made by mark_fragment for a group of several trees
  paren_marks_[scope] |= kBlockLikeFirst;
}

int Parser::peek_binop(int* len, bool* non_assoc, bool* right_assoc) const {
  static_assert(kPrecCompare == kPrecLetScrutinee);
  const Token* t = peek();
  if (!t) return kPrecNone;
  const OpEntry* found = nullptr;
  if (t->is_ident("as")) {
    found = &kCast;
  } else if (t->is_punct() && kOpFirstChars[static_cast<unsigned char>(t->ch)]) {
    const std::size_t n = t->spacing == Spacing::Joint ? glued_len_at(cur_.pos) : 1;
    for (const OpEntry& op : kOps) {
      if (op.text[0] == t->ch && op.text.size() == n && chars_at(cur_.pos, op.text)) {
        found = &op;
        break;
      }
    }
  }
  if (!found) return kPrecNone;
  *len = found->text == "as" ? 1 : static_cast<int>(found->text.size());
  *non_assoc = found->fixity == Fixity::None;
  *right_assoc = found->fixity == Fixity::Right;
  return found->prec;
}

bool Parser::can_begin_expr(Restrictions r) const {
  const Token* t = peek();
  if (!t) return false;
  switch (t->kind) {
    case TokKind::Literal: return true;
    case TokKind::Group:
      return !(t->delim == Delim::Brace && r.has(Restriction::NoStructLiteral));
    case TokKind::Ident: return !is_reserved_word(t->text) || find_expr_keyword(t->text);
    case TokKind::Punct:
      switch (t->ch) {
        case '!': case '-': case '*': case '&': case '|': case '<': case '#':
          return true;
        case '\'': return peek_lifetime();
        case '.': return peek_op("..") || peek_op("..=");
        case ':': return peek_punct("::");
        default: return false;
      }
  }
  return false;
}

bool Parser::expr_assoc(Restrictions r, int min_prec, ExprFacts& f) {
  const std::uint32_t begin = cur_.pos;
  if (!expr_assoc_ops(r, min_prec, f)) return false;
  // A whole expression, or the right side of an assignment, is bounded by
  // what surrounds it, not by precedence: a fragment there keeps its
  // meaning unparenthesized (and parentheses would draw unused_parens),
  // unless a statement or arm would end after its block-like start.
  if (min_prec <= kPrecAssign && paren_marks_ && cur_.pos == toks_[begin].next(begin))
    paren_marks_[begin] &= (r.has(Restriction::StmtExpr) ? kBlockLikeFirst : 0) | kSplitByPosition;
  return true;
}

bool Parser::expr_assoc_ops(Restrictions r, int min_prec, ExprFacts& f) {
  DepthGuard depth(*this);
  if (!depth) return false;
  // `let` stands only as an operand of a condition's chain of `&&`.
  const bool let_anywhere = r.has(Restriction::LetInGuard);
  const Restrictions sub = r.without(let_anywhere ? kStmtBits : kStmtBits | kAllowLet);
  // A prefix range takes what follows as its end and stands alone.
  if (peek_op("..") || peek_op("..=")) {
    bool inclusive = peek_op("..=");
    bump();
    bump();
    if (inclusive) bump();
    f = ExprFacts{f.begin};
    if (inclusive || can_begin_expr(r)) {
      ExprFacts rhs{cur_.pos};
      return expr_assoc(sub, kPrecRange + 1, rhs);
    }
    return true;
  }
  if (!expr_unary(r, f)) return false;
  // In statement position a block-like expression is a whole statement.
  if (r.has(Restriction::StmtExpr) && f.block_like) return true;
  int last_prec = kPrecNone;
  for (;;) {
    int len = 0;
    bool non_assoc = false;
    bool right_assoc = false;
    int prec = peek_binop(&len, &non_assoc, &right_assoc);
    if (prec == kPrecNone || prec < min_prec) return true;
    if (non_assoc && last_prec == prec) {
      fail("comparison operators cannot be chained");
      return false;
    }
    if (f.let_token != kNone && !let_anywhere && !let_chain_continues(f, prec, len)) return false;
    if (prec == kPrecAnd) {
      for (int k = 0; k < len; ++k) bump();
      if (!expr_and_rhs(r, f)) return false;
      last_prec = prec;
      continue;
    }
    f = ExprFacts{f.begin};
    last_prec = prec;
    for (int k = 0; k < len; ++k) bump();
    if (prec == kPrecCast) {
      const std::uint32_t type_begin = cur_.pos;
      if (!parse_type_no_bounds()) return false;
      if (peek_generic_open()) mark_cast_before_lt(f.begin, type_begin);
      continue;
    }
    ExprFacts rhs{cur_.pos};
    if (prec == kPrecRange) {
      // `a..` may end here; `a..=` needs its end. No operator applies to
      // a range, with its end or without: `a.. as u8` ends before `as`.
      if (len == 3 || can_begin_expr(r)) return expr_assoc(sub, kPrecRange + 1, rhs);
      return true;
    }
    int next_min = right_assoc ? prec : prec + 1;
    if (!expr_assoc(sub, next_min, rhs)) return false;
    f.lazy_op = prec == kPrecOr ? '|' : 0;
  }
}

// The right side of `&&`, which may be a `let` of the condition's chain.
bool Parser::expr_and_rhs(Restrictions r, ExprFacts& f) {
  const std::uint32_t chain_let = f.let_token;
  f = ExprFacts{f.begin};
  ExprFacts rhs{cur_.pos};
  if (!expr_assoc(r.without(kStmtBits), kPrecAnd + 1, rhs)) return false;
  f.let_token = chain_let != kNone ? chain_let : rhs.let_token;
  f.lazy_op = '&';
  return true;
}

bool Parser::let_chain_continues(const ExprFacts& f, int prec, int len) {
  if (prec == kPrecAnd) return true;
  if (prec == kPrecOr && len == 2) {
    fail("`||` operators are not supported in let chain conditions");
    return false;
  }
  fail_at(toks_[f.let_token].span, "expected expression, found `let` statement");
  return false;
}

bool Parser::expr_unary(Restrictions r, ExprFacts& f) {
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
      } else if ((peek_keyword("raw") || peek_keyword("pin")) && (peek_keyword("const", 1) || peek_keyword("mut", 1))) {
        bump();  // `&raw const x`, and the unstable `&pin mut x`
        bump();
      }
    }
    DepthGuard depth(*this);
    if (!depth) return false;
    ExprFacts operand{cur_.pos};
    f = ExprFacts{f.begin};
    return expr_unary(r.has(Restriction::LetInGuard) ? r.without(kStmtStart) : r.without(kStmtStart | kAllowLet), operand);
  }
  if (!expr_postfix(r, f)) return false;
  if (attrs) f.is_single_ident = false;
  return true;
}

bool Parser::expr_postfix(Restrictions r, ExprFacts& f) {
  if (!expr_primary(r, f)) return false;
  if (f.block_like) mark_block_like_first(f.begin);
  for (;;) {
    const Token* t = peek();
    if (!t) return true;
    if (t->is_punct('?')) {
      bump();
    } else if (peek_op(".") && peek_keyword("match", 1)) {
      // Postfix `x.match { … }` ends a statement as `match x { … }` does.
      bump();
      bump();
      if (!expect_group(Delim::Brace) || !expr_match_arms()) return false;
      f = ExprFacts{f.begin};
      f.block_like = true;
      continue;
    } else if (peek_op(".")) {
      if (!expr_dot()) return false;
    } else if (r.has(Restriction::StmtExpr) && f.block_like) {
      // rustc reads `.` and `?` after a block-like statement, but not a
      // call or an index.
      return true;
    } else if (t->is_group(Delim::Paren)) {
      if (!expr_call_args()) return false;
    } else if (t->is_group(Delim::Bracket)) {
      GroupScope group(*this);
      if (!parse_expr_r({})) return false;
    } else {
      return true;
    }
    f = ExprFacts{f.begin};
  }
}

bool Parser::expr_dot() {
  bump();  // `.`
  const Token* t = peek();
  if (t && t->is_ident("await")) {
    bump();
    // rustc takes `x.await()` for a mistaken method call.
    const Token* g = peek();
    if (g && g->is_group(Delim::Paren) && g->len == 0) {
      fail_at(g->span_open, "incorrect use of `await`");
      return false;
    }
    return true;
  }
  if (t && t->is_ident("use")) {
    bump();  // `x.use`, an unstable cheap clone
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
  // A field or method name is a path segment: `x.self` reads, to fail
  // in type checking.
  if (t && is_path_keyword(*t)) {
    bump();
  } else if (!expect_ident()) {
    return false;
  }
  bool turbofish = false;
  if (peek_punct("::")) {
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
  GroupScope group(*this);
  return comma_list([this] { return parse_expr_r({}) != nullptr; });
}

bool Parser::expr_primary(Restrictions r, ExprFacts& f) {
  const Token* t = peek();
  if (!t) return expr_missing();
  switch (t->kind) {
    case TokKind::Literal:
      bump();
      return true;
    case TokKind::Group: return expr_group(r, f);
    case TokKind::Punct:
      if (peek_lifetime()) return expr_labeled(f);
      if (t->ch == '|') return expr_closure(r);
      if (peek_punct("::") || t->ch == '<') {
        const SpanId start = t->span;
        const bool qualified = t->ch == '<';
        if (!parse_path(PathStyle::Expr)) return false;
        if (qualified && peek_op("!") && peek(1) && peek(1)->is_group() && peek(1)->delim != Delim::None) {
          fail_at(start, "macros cannot use qualified paths");
          return false;
        }
        return expr_after_path(r, f, false);
      }
      break;
    case TokKind::Ident: return expr_word(r, f);
  }
  return expr_missing();
}

bool Parser::expr_missing() {
  fail("expected an expression");
  return false;
}

bool Parser::expr_group(Restrictions r, ExprFacts& f) {
  switch (peek()->delim) {
    case Delim::None: return expr_fragment(r, f);
    case Delim::Paren: return expr_paren();
    case Delim::Bracket: return expr_array();
    case Delim::Brace:
      f.is_block = f.block_like = true;
      return parse_block();
  }
  return false;
}

bool Parser::expr_fragment(Restrictions r, ExprFacts& f) {
  if (peek_lifetime()) return expr_labeled(f);  // `$l: loop`
  // A fragment from `macro_rules!`: one whole expression. It is
  // block-like when that is (a statement or arm ends after it,
  // as rustc has it), and one identifier still names a place.
  mark_fragment(r);
  GroupScope group(*this);
  ExprFacts inner{cur_.pos};
  if (!expr_assoc({}, 0, inner)) return false;
  f.is_single_ident = inner.is_single_ident;
  f.is_block = inner.is_block;
  f.block_like = inner.block_like;
  return true;
}

// An expression that starts with an identifier or keyword.
bool Parser::expr_word(Restrictions r, ExprFacts& f) {
  const Token* t = peek();
  if (!is_reserved_word(t->text)) {
    if (t->text == "gen" && peek_gen_form(r)) return expr_async_or_gen(r);
    return expr_path(r, f);
  }
  // `use || x`, unstable; `use` alone begins no expression.
  if (t->text == "use" && peek_punct("|", 1)) return expr_closure(r);
  const ExprKeyword* k = find_expr_keyword(t->text);
  switch (k ? k->form : WordForm::Unread) {
    case WordForm::Value:
      bump();
      return true;
    case WordForm::If:
      f.block_like = true;
      return expr_if();
    case WordForm::Match:
      f.block_like = true;
      return expr_match();
    case WordForm::For:
      if (peek_punct("<", 1)) return expr_closure(r);  // `for<'a> |x| …`
      [[fallthrough]];
    case WordForm::Loop:
      f.block_like = true;
      return expr_block_after_kw();
    // `try { }` and `yield` are unstable but still rustc's syntax: read
    // them, and leave the feature gate to the compiler.
    case WordForm::Try:
      if (peek_block(1)) return expr_block_after_word(f);
      if (peek_keyword("bikeshed", 1)) {
        // `try bikeshed T { … }`: a try block with its type written out.
        bump();
        bump();
        f.block_like = true;
        return parse_type_no_bounds() && parse_block();
      }
      break;
    case WordForm::Do:
      if (!peek_keyword("yeet", 1)) break;
      bump();  // `do yeet x`, unstable: `yeet` takes an operand as `return` does
      return expr_jump(r);
    case WordForm::Const:
      if (peek_block(1)) return expr_block_after_word(f);
      if (peek_const_closure()) return expr_closure(r);
      break;
    case WordForm::Unsafe: return expr_block_after_word(f);
    case WordForm::AsyncGen: return expr_async_or_gen(r);
    case WordForm::Closure: return expr_closure(r);
    case WordForm::Jump: return expr_jump(r);
    case WordForm::Let:
      if (!r.has(Restriction::AllowLet)) break;
      f.let_token = cur_.pos;
      return expr_let(r);
    case WordForm::Path: return expr_path(r, f);
    case WordForm::Unread: break;
  }
  return expr_missing();
}

// `unsafe { }`, `const { }`, `try { }`: the word, then the block.
bool Parser::expr_block_after_word(ExprFacts& f) {
  bump();
  f.block_like = true;
  return parse_block();
}

bool Parser::expr_path(Restrictions r, ExprFacts& f) {
  bool single = false;
  if (!parse_path(PathStyle::Expr, &single)) return false;
  return expr_after_path(r, f, single);
}

// `async`, `gen` and `async gen` blocks alike (not block-like), or closures.
bool Parser::expr_async_or_gen(Restrictions r) {
  std::uint32_t n = peek_keyword("async") && peek_keyword("gen", 1) ? 2 : 1;
  if (peek_keyword("move", n) || peek_keyword("use", n)) ++n;
  if (!peek_block(n)) return expr_closure(r);
  for (std::uint32_t k = 0; k < n; ++k) bump();
  return parse_block();
}

// `return`, `yield`, `become`, `break` and `continue`, with what they take.
bool Parser::expr_jump(Restrictions r) {
  const bool is_break = peek_keyword("break");
  const bool is_continue = peek_keyword("continue");
  bump();
  // The operand is a whole expression, read without the restrictions
  // around it (`if break x {} {}` breaks with a struct literal); only
  // `break` before a block that a condition ends on takes none.
  if (!is_break && !is_continue) {
    if (can_begin_expr({})) return parse_expr_r({}) != nullptr;
    return true;
  }
  if (peek_lifetime() && !parse_lifetime()) return false;
  if (is_break && can_begin_expr(r)) return parse_expr_r({}) != nullptr;
  return true;
}

bool Parser::expr_after_path(Restrictions r, ExprFacts& f, bool single_ident) {
  const Token* t = peek();
  if (t && peek_op("!")) {
    const Token* g = peek(1);
    if (g && g->is_group() && g->delim != Delim::None) {
      bump();
      bump();
      // `m! { … }` opening a statement is a statement of its own unless a
      // method call or `?` follows.
      if (g->delim == Delim::Brace && r.has(Restriction::StmtStart)) {
        const Token* n = peek();
        f.block_like = !(n && (n->is_punct('?') || peek_op(".")));
      }
      return true;
    }
  }
  if (t && t->is_group(Delim::Brace) && !r.has(Restriction::NoStructLiteral)) return parse_struct_body(StructOf::Expr);
  f.is_single_ident = single_ident;
  return true;
}

bool Parser::parse_struct_body(StructOf of) {
  GroupScope group(*this);
  while (!at_end()) {
    const std::uint32_t attrs = cur_.pos;
    if (!parse_outer_attrs()) return false;
    if ((peek_op("..") || peek_op("..."))) {
      // The base (or rest) takes no attributes.
      if (cur_.pos != attrs) {
        fail("expected identifier");
        return false;
      }
      bump();
      bump();
      // The rest must close the fields; an expression's may name a base,
      // and anything after that is left unread.
      return of == StructOf::Pat || at_end() || parse_expr_r({}) != nullptr;
    }
    if (!(of == StructOf::Expr ? expr_struct_field() : pat_struct_field())) return false;
    if (!at_end() && !expect_op(",")) return false;
  }
  return true;
}

// `a: x`, `0: x`, or the shorthand `a`.
bool Parser::expr_struct_field() {
  const Token* t = peek();
  bool named = t && t->is_literal() && is_tuple_index(t->text);
  if (named) {
    bump();
  } else if (!expect_ident()) {
    return false;
  }
  if (named || peek_op(":")) return expect_op(":") && parse_expr_r({}) != nullptr;
  return true;
}

bool Parser::expr_paren() {
  GroupScope group(*this);
  if (at_end()) return true;
  if (!parse_expr_r({})) return false;
  // One element without a comma is a parenthesized expression, whose
  // content is read by a single rule; after a comma it is a tuple.
  if (!eat_op(",")) return true;
  return comma_list([this] { return parse_expr_r({}) != nullptr; });
}

bool Parser::expr_array() {
  GroupScope group(*this);
  if (at_end()) return true;
  if (!parse_expr_r({})) return false;
  if (eat_op(";")) return parse_expr_r({}) != nullptr;
  if (!at_end() && !expect_op(",")) return false;
  return comma_list([this] { return parse_expr_r({}) != nullptr; });
}

}  // namespace zv::syntax
