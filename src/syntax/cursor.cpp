// The cursor over the flat token array and the error primitives every
// grammar rule shares: spans for a failure, the messages of the general
// rules, the lookahead set, and the checks after a successful grammar.
#include <string>
#include <utility>

#include "core/arena.h"
#include "syntax/parser.h"

namespace zv::syntax {

namespace {

// Names the alternative "end of the current group"; replaced by the
// group's closing delimiter when the message is made.
constexpr std::string_view kEndAlt = "\x01";

std::string_view closing_name(Delim d) {
  switch (d) {
    case Delim::Paren: return "`)`";
    case Delim::Brace: return "`}`";
    case Delim::Bracket: return "`]`";
    case Delim::None: break;
  }
  return {};
}

}  // namespace

Parser::Parser(TokenSpan toks, Arena& arena)
    : toks_(toks), arena_(arena), end_(static_cast<std::uint32_t>(toks.size())) {}

// ---- Cursor ----

bool Parser::is_reserved_word(std::string_view w) {
  // Strict and reserved keywords of editions 2018 and later; `gen` (2024)
  // stays an identifier since older code uses it freely. Grouped by length:
  // the parser asks this of nearly every identifier it meets.
  static constexpr std::string_view k2[] = {"as", "do", "fn", "if", "in"};
  static constexpr std::string_view k3[] = {"box", "dyn", "for", "let", "mod", "mut", "pub", "ref", "try", "use"};
  static constexpr std::string_view k4[] = {"else", "enum", "impl", "loop", "move",
                                            "priv", "Self", "self", "true", "type"};
  static constexpr std::string_view k5[] = {"async", "await", "break", "const", "crate", "false", "final",
                                            "macro", "match", "super", "trait", "where", "while", "yield"};
  static constexpr std::string_view k6[] = {"become", "extern", "return", "static", "struct", "typeof", "unsafe"};
  static constexpr std::string_view k7[] = {"unsized", "virtual"};
  static constexpr std::string_view k8[] = {"abstract", "continue", "override"};
  auto any = [w](const auto& words) {
    for (std::string_view k : words)
      if (k == w) return true;
    return false;
  };
  switch (w.size()) {
    case 1: return w[0] == '_';
    case 2: return any(k2);
    case 3: return any(k3);
    case 4: return any(k4);
    case 5: return any(k5);
    case 6: return any(k6);
    case 7: return any(k7);
    case 8: return any(k8);
  }
  return false;
}

bool Parser::is_path_keyword(const Token& t) {
  return t.is_ident("self") || t.is_ident("Self") || t.is_ident("super") || t.is_ident("crate");
}

bool Parser::at_end() const { return pos_ >= end_; }

const Token* Parser::peek() const { return pos_ < end_ ? &toks_[pos_] : nullptr; }

const Token* Parser::peek_at(std::uint32_t n) const {
  std::uint32_t i = pos_;
  while (i < end_) {
    if (n == 0) return &toks_[i];
    i = toks_[i].next(i);
    --n;
  }
  return nullptr;
}

void Parser::bump() {
  if (pos_ < end_) pos_ = toks_[pos_].next(pos_);
}

Parser::Scope Parser::enter_group() {
  Scope s{pos_, end_, scope_group_, pos_};
  scope_group_ = pos_;
  end_ = pos_ + 1 + toks_[pos_].len;
  pos_ = pos_ + 1;
  return s;
}

void Parser::leave_group(const Scope& s) {
  // Reading that stopped early inside a group is reported only after the
  // whole grammar succeeded; the first group whose reading ended counts.
  if (pos_ < end_ && unfinished_token_ == kNone && !failed()) {
    unfinished_token_ = pos_;
    unfinished_delim_ = toks_[s.group].delim;
  }
  pos_ = toks_[s.group].next(s.group);
  end_ = s.saved_end;
  scope_group_ = s.saved_group;
}

SpanId Parser::position_span() const {
  const Token* t = peek();
  if (!t) return end_span();
  return t->is_group() ? t->span_open : t->span;
}

SpanId Parser::end_span() const {
  return scope_group_ == kNone ? kCallSite : toks_[scope_group_].span_close;
}

bool Parser::peek_group(Delim d) const {
  const Token* t = peek();
  return t && t->is_group(d);
}

bool Parser::expect_group(Delim d) {
  if (failed()) return false;
  if (peek_group(d)) return true;
  switch (d) {
    case Delim::Paren: fail("expected parentheses"); break;
    case Delim::Brace: fail("expected curly braces"); break;
    case Delim::Bracket: fail("expected square brackets"); break;
    case Delim::None: fail("expected invisible group"); break;
  }
  return false;
}

bool Parser::peek_lifetime() const {
  const Token* t = peek();
  if (!t || !t->is_punct('\'') || t->spacing != Spacing::Joint) return false;
  const Token* n = peek_at(1);
  return n && n->is_ident();
}

bool Parser::peek_ident() const {
  const Token* t = peek();
  return t && t->is_ident() && !is_reserved_word(t->text);
}

bool Parser::peek_punct(std::string_view op) const {
  std::uint32_t i = pos_;
  for (std::size_t k = 0; k < op.size(); ++k) {
    if (i >= end_) return false;
    const Token& t = toks_[i];
    if (!t.is_punct(op[k])) return false;
    // Every character but the last must be joined to the next one.
    if (k + 1 < op.size() && t.spacing != Spacing::Joint) return false;
    i = t.next(i);
  }
  return !op.empty();
}

bool Parser::eat_punct(std::string_view op) {
  if (failed() || !peek_punct(op)) return false;
  for (std::size_t k = 0; k < op.size(); ++k) bump();
  return true;
}

bool Parser::expect_punct(std::string_view op) {
  if (failed()) return false;
  if (eat_punct(op)) return true;
  // Never the end-of-input prefix: the first punctuation character present,
  // else the position, else the end of the scope.
  std::string msg = "expected `";
  msg += op;
  msg += '`';
  fail_at(position_span(), std::move(msg));
  return false;
}

bool Parser::peek_keyword(std::string_view kw) const {
  const Token* t = peek();
  return t && t->is_ident(kw);
}

bool Parser::eat_keyword(std::string_view kw) {
  if (failed() || !peek_keyword(kw)) return false;
  bump();
  return true;
}

bool Parser::expect_keyword(std::string_view kw, SpanId* span) {
  if (failed()) return false;
  if (peek_keyword(kw)) {
    if (span) *span = peek()->span;
    bump();
    return true;
  }
  std::string msg = "expected `";
  msg += kw;
  msg += '`';
  fail(msg);
  return false;
}

bool Parser::expect_ident(std::uint32_t* index) {
  if (failed()) return false;
  const Token* t = peek();
  if (t && t->is_ident()) {
    if (!is_reserved_word(t->text)) {
      if (index) *index = pos_;
      bump();
      return true;
    }
    std::string msg = "expected identifier, found keyword `";
    msg += t->text;
    msg += '`';
    fail(msg);
    return false;
  }
  fail("expected identifier");
  return false;
}

// ---- Lookahead set ----

void Parser::expect_alt(std::string_view name) const {
  if (expected_pos_ != pos_) {
    expected_.clear();
    expected_pos_ = pos_;
  }
  for (std::string_view n : expected_)
    if (n == name) return;
  expected_.push_back(name);
}

void Parser::expect_alt_end() const { expect_alt(kEndAlt); }

void Parser::fail_expected() {
  if (failed()) return;
  std::vector<std::string_view> names;
  if (expected_pos_ == pos_) {
    for (std::string_view n : expected_) {
      if (n == kEndAlt) {
        // The end of the whole input is not something to ask for.
        if (scope_group_ == kNone) continue;
        n = closing_name(toks_[scope_group_].delim);
        if (n.empty()) continue;
      }
      bool dup = false;
      for (std::string_view m : names) dup = dup || m == n;
      if (!dup) names.push_back(n);
    }
  }
  if (names.empty()) {
    const Token* t = peek();
    if (!t) fail_at(end_span(), "unexpected end of input");
    else fail_at(t->span, "unexpected token");
    return;
  }
  std::string msg;
  if (names.size() == 1) {
    msg = "expected ";
    msg += names[0];
  } else if (names.size() == 2) {
    msg = "expected ";
    msg += names[0];
    msg += " or ";
    msg += names[1];
  } else {
    msg = "expected one of: ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i) msg += ", ";
      msg += names[i];
    }
  }
  fail(msg);
}

// ---- Depth ----

bool Parser::enter_depth() {
  if (failed()) return false;
  if (depth_ >= kMaxDepth) {
    fail("nesting too deep: more than " + std::to_string(kMaxDepth) + " levels");
    return false;
  }
  ++depth_;
  return true;
}

// ---- Errors ----

void Parser::fail(std::string_view message) {
  if (failed()) return;
  if (at_end()) {
    std::string m = "unexpected end of input, ";
    m += message;
    error_ = Error::at(end_span(), std::move(m));
  } else {
    error_ = Error::at(position_span(), std::string(message));
  }
}

void Parser::fail_at(SpanId span, std::string message) {
  if (failed()) return;
  error_ = Error::at(span, std::move(message));
}

Error Parser::take_error() {
  // The optional keeps its (moved-from) value, so the parser stays failed.
  return std::move(*error_);
}

std::optional<Error> Parser::finish() {
  if (failed()) return take_error();
  if (unfinished_token_ != kNone) {
    const Token& t = toks_[unfinished_token_];
    std::string msg = "unexpected token";
    std::string_view close = closing_name(unfinished_delim_);
    if (!close.empty()) {
      msg += ", expected ";
      msg += close;
    }
    return Error::at(t.span, std::move(msg));
  }
  // Leftovers at the top: look through invisible groups (their content
  // follows them in the flat array); an empty one is no token at all.
  for (std::uint32_t i = pos_; i < end_; ++i) {
    if (toks_[i].is_group(Delim::None)) continue;
    return Error::at(toks_[i].span, "unexpected token");
  }
  return std::nullopt;
}

}  // namespace zv::syntax
