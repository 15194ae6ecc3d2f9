// The cursor over the flat token array and the error primitives every
// grammar rule shares: spans for a failure, the messages of the general
// rules, the lookahead set, and the checks after a successful grammar.
#include <string>
#include <utility>

#include "core/arena.h"
#include "core/check.h"
#include "syntax/parser.h"

namespace zv::syntax {

namespace {

// These are the words for a group that is expected to start; closing_text gives the character for
// one that is expected to end.
std::string_view group_name(Delim d) {
  switch (d) {
    case Delim::Paren: return "parentheses";
    case Delim::Brace: return "curly braces";
    case Delim::Bracket: return "square brackets";
    case Delim::None: return "invisible group";
  }
  return {};
}

// A keyword, operator or delimiter as messages name it: `kw`.
void append_backticked(std::string& out, std::string_view s) {
  out += '`';
  out += s;
  out += '`';
}

// The closing character of `d`, in static storage; empty for an invisible
// group, which has none.
std::string_view closing_text(Delim d) {
  // This must be a reference: the returned view points at the character itself, and a local copy
  // would be gone once the function returns.
  const char& close = kDelimChars[static_cast<std::uint8_t>(d)].close;
  return close == '\0' ? std::string_view() : std::string_view(&close, 1);
}

// The closing delimiter as messages name it: "`)`"; empty for an
// invisible group.
std::string closing_name(Delim d) {
  std::string name;
  if (!closing_text(d).empty()) append_backticked(name, closing_text(d));
  return name;
}

}  // namespace

Parser::Parser(TokenSpan toks, Arena& arena)
    : toks_(toks), arena_(arena), stream_(arena.make<ParsedStream>()) {
  // Ranges reach their tokens through this arena object and not through the parser, so they can
  // still be read after the parser is gone.
  stream_->tokens = toks;
  cur_.end = static_cast<std::uint32_t>(toks.size());
}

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
      if (same_text(k, w)) return true;
    return false;
  };
  // Only the table for the word's own length is searched, so a keyword added to the wrong table
  // would never match.
  switch (w.size()) {
    // `_` counts as reserved, so expect_ident and peek_ident refuse it as a name.
    case 1: return w[0] == '_';
    case 2: return any(k2);
    case 3: return any(k3);
    case 4: return any(k4);
    case 5: return any(k5);
    case 6: return any(k6);
    case 7: return any(k7);
    case 8: return any(k8);
  }
  // Empty words and words longer than eight characters end here; a longer keyword would need its
  // own table and case.
  return false;
}

// These words are reserved, yet they may stand as path segments, so callers test for them beside
// is_reserved_word.
bool is_path_keyword(const Token& t) {
  return t.is_ident("self") || t.is_ident("Self") || t.is_ident("super") || t.is_ident("crate");
}

// The end meant here is that of the innermost open scope, not of the whole input.
bool Parser::at_end() const { return cur_.pos >= cur_.end; }

// Counts trees, not flat tokens: in `a (b c) d` the group is at index 1 with two tokens inside, so
// n = 2 gives index 4, the `d`. A scope with too few trees gives kNone.
std::uint32_t Parser::tree_ahead(std::uint32_t n) const {
  std::uint32_t i = cur_.pos;
  while (i < cur_.end) {
    if (n == 0) return i;
    i = toks_[i].next(i);
    --n;
  }
  return kNone;
}

// Steps over one whole tree, so a group is skipped with its content. At the end of the scope it
// does nothing, so repeated calls cannot run past it.
void Parser::bump() {
  if (cur_.pos < cur_.end) cur_.pos = toks_[cur_.pos].next(cur_.pos);
}

// Narrows the cursor to the group's content until the scope is destroyed. A group at index 1 with
// len 2 sets pos to 2 and end to 4. The outer end and scope are saved first because the body
// overwrites them.
Parser::GroupScope::GroupScope(Parser& p)
    : p_(p), group_(p.cur_.pos), saved_end_(p.cur_.end), saved_group_(p.cur_.scope_group) {
  internal_check(p.cur_.pos < p.cur_.end && p.toks_[group_].is_group(), "parser: entered a group where there is none");
  p.cur_.scope_group = group_;
  p.cur_.end = group_ + 1 + p.toks_[group_].len;
  p.cur_.pos = group_ + 1;
}

Parser::GroupScope::~GroupScope() {
  // Reading that stopped early inside a group is reported only after the
  // whole grammar succeeded; the first group whose reading ended counts.
  if (p_.cur_.pos < p_.cur_.end && p_.cur_.unfinished_token == kNone && !p_.failed()) {
    // For `(a b)` read only up to `a`, this notes `b` and the parenthesis, and finish() later
    // reports "unexpected token, expected `)`".
    p_.cur_.unfinished_token = p_.cur_.pos;
    p_.cur_.unfinished_delim = p_.toks_[group_].delim;
  }
  // The cursor moves past the group however much of it was read, so the outer rule goes on as if
  // the group had been consumed.
  p_.cur_.pos = p_.toks_[group_].next(group_);
  p_.cur_.end = saved_end_;
  p_.cur_.scope_group = saved_group_;
}

// Returns to an earlier position in the same scope. The note of an unfinished group is part of the
// cursor, so one made during the abandoned attempt is dropped too. An error is not: a failed parse
// stays failed.
void Parser::reset(const Mark& m) {
  internal_check(m.end == cur_.end && m.scope_group == cur_.scope_group && m.depth == cur_.depth,
                 "parser: reset to a mark while a scope made after it is open");
  // Marks made on the tokens being given back belong to a reading that no longer holds, and would
  // make the printer add parentheses for it. The array is null until the first mark.
  for (std::uint32_t i = m.pos; paren_marks_ && i < cur_.pos; ++i) paren_marks_[i] = 0;
  cur_ = m;
}

// A group is reported at its opening delimiter alone, and the end of a scope at the place
// end_span() picks.
SpanId Parser::position_span() const {
  const Token* t = peek();
  if (!t) return end_span();
  return t->is_group() ? t->span_open : t->span;
}

// Inside a group the end is its closing delimiter; at the top level there is no such token, so the
// call site stands in.
SpanId Parser::end_span() const {
  return cur_.scope_group == kNone ? kCallSite : toks_[cur_.scope_group].span_close;
}

bool Parser::peek_group(Delim d) const {
  const Token* t = peek();
  return t && t->is_group(d);
}

// Only checks and does not consume: on success the cursor still stands on the group, ready for a
// GroupScope.
bool Parser::expect_group(Delim d) {
  if (failed()) return false;
  if (peek_group(d)) return true;
  std::string msg = "expected ";
  msg += group_name(d);
  fail(msg);
  return false;
}

// A lifetime is two tokens, a `'` joined to an identifier. It may stand bare or inside an
// invisible group, and both forms are accepted.
bool Parser::peek_lifetime(std::uint32_t n) const {
  std::uint32_t i = tree_at(n);
  if (i == kNone) return false;
  i = look_through(toks_, i);
  const Token& t = toks_[i];
  if (t.is_group(Delim::None)) {
    // `$l:lifetime`: the two tokens and nothing else.
    return t.len == 2 && toks_[i + 1].is_punct('\'') && toks_[i + 1].spacing == Spacing::Joint &&
           toks_[i + 2].is_ident();
  }
  if (!t.is_punct('\'') || t.spacing != Spacing::Joint) return false;
  // Bare, the quote and the name are two separate trees, so the name is one tree further on.
  const Token* name = peek(n + 1);
  return name && name->is_ident();
}

// Looking through invisible groups lets a `$b:block` fragment count as a block, also when nested.
bool Parser::peek_block(std::uint32_t n) const {
  std::uint32_t i = tree_at(n);
  return i != kNone && toks_[look_through(toks_, i)].is_group(Delim::Brace);
}

bool Parser::peek_literal(std::uint32_t n) const {
  std::uint32_t i = tree_at(n);
  return i != kNone && toks_[look_through(toks_, i)].is_literal();
}

// True if the whole content of the group is a path without generic arguments. `::a::b` passes;
// `a::` fails because no segment follows the separator, `Vec<u8>` fails at the `<`, and an empty
// group fails at once.
bool Parser::holds_plain_path(std::uint32_t group) const {
  const std::uint32_t end = group + 1 + toks_[group].len;
  std::uint32_t i = group + 1;
  if (chars_at(i, "::")) i += 2;
  for (;;) {
    if (i >= end || !toks_[i].is_ident()) return false;
    // `crate::x` gets through, while `a::if` does not.
    if (is_reserved_word(toks_[i].text) && !is_path_keyword(toks_[i])) return false;
    ++i;
    if (i == end) return true;
    if (!chars_at(i, "::")) return false;
    i += 2;
  }
}

// True only at the end of an invisible group, where the source text may go on in the enclosing
// scope.
bool Parser::at_fragment_end() const {
  return at_end() && cur_.scope_group != kNone && toks_[cur_.scope_group].is_group(Delim::None);
}

// Consumes nothing. Leftovers inside parentheses give "expected `)`"; at the top level or in an
// invisible group there is no closing character to name, so the message is "unexpected token".
bool Parser::expect_end() {
  if (failed()) return false;
  Lookahead end(*this);
  if (end.peek_end()) return true;
  end.fail();
  return false;
}

bool Parser::peek_ident() const {
  const Token* t = peek();
  return t && t->is_ident() && !is_reserved_word(t->text);
}

// Compares spelling only and ignores what is glued on after it, so `<` matches at the start of
// `<=`; op_at is the strict test. The index may be kNone, which lies beyond every end and gives
// false, so callers pass tree_at() results unchecked.
bool Parser::chars_at(std::uint32_t i, std::string_view op) const {
  if (op.empty() || i >= cur_.end) return false;
  for (std::size_t k = 0; k < op.size(); ++k, ++i) {  // punctuation is never a group
    if (i >= cur_.end) return false;
    const Token& t = toks_[i];
    if (!t.is_punct(op[k])) return false;
    // Every character but the last must be joined to the next one.
    if (k + 1 < op.size() && t.spacing != Spacing::Joint) return false;
  }
  return true;
}

bool Parser::peek_punct(std::string_view op, std::uint32_t n) const { return chars_at(tree_at(n), op); }

// Gathers the run of joined punctuation from i, within the scope, and lets glued_len decide how
// much of it forms one operator.
std::size_t Parser::glued_len_at(std::uint32_t i) const {
  char chars[kLongestGluedOp];
  std::size_t n = 0;
  while (n < kLongestGluedOp && i + n < cur_.end && toks_[i + n].is_punct()) {
    chars[n] = toks_[i + n].ch;
    // The character is counted before its spacing is tested, so the last one of a run is included
    // although nothing is joined to it.
    if (toks_[i + n++].spacing != Spacing::Joint) break;
  }
  return glued_len({chars, n});
}

// Asking for `<` where `<=` stands fails: the `<` is joined to the next character and the glued
// length is 2, not 1.
bool Parser::op_at(std::uint32_t i, std::string_view op) const {
  if (!chars_at(i, op)) return false;
  // Nothing glues onto a last character that stands alone.
  return toks_[i + op.size() - 1].spacing != Spacing::Joint || glued_len_at(i) == op.size();
}

bool Parser::peek_op(std::string_view op, std::uint32_t n) const { return op_at(tree_at(n), op); }

// Each punctuation character is a token of its own, so `..=` takes three steps. After a failure
// nothing is consumed.
bool Parser::eat_chars(std::string_view op, bool present) {
  if (failed() || !present) return false;
  for (std::size_t k = 0; k < op.size(); ++k) bump();
  return true;
}

// The punct forms accept the first part of a longer operator, as when one `>` is taken from `>>`;
// the op forms want the operator whole.
bool Parser::eat_punct(std::string_view op) { return eat_chars(op, peek_punct(op)); }
bool Parser::eat_op(std::string_view op) { return eat_chars(op, peek_op(op)); }
bool Parser::expect_punct(std::string_view op) { return eat_punct(op) || fail_punct(op); }
bool Parser::expect_op(std::string_view op) { return eat_op(op) || fail_punct(op); }

// Returns false in every case so that the expect functions can chain it with `||`. After an
// earlier failure it changes nothing, since fail_at keeps the first error.
bool Parser::fail_punct(std::string_view op) {
  // Never the end-of-input prefix: the first punctuation character present,
  // else the position, else the end of the scope.
  std::string msg = "expected `";
  msg += op;
  msg += '`';
  fail_at(position_span(), std::move(msg));
  return false;
}

// Compares the text alone, so it also serves words that are not reserved, such as `raw` or `gen`.
bool Parser::peek_keyword(std::string_view kw, std::uint32_t n) const {
  const Token* t = peek(n);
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
    // The span must be read before bump() moves the cursor off the keyword. It is left untouched
    // when the keyword is missing.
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

// On success `index` receives the flat position of the identifier, taken before the cursor moves
// on; on failure it is not written. A reserved word gets its own message, so `match` gives
// "expected identifier, found keyword `match`".
bool Parser::expect_ident(std::uint32_t* index) {
  if (failed()) return false;
  const Token* t = peek();
  if (t && t->is_ident()) {
    if (!is_reserved_word(t->text)) {
      if (index) *index = cur_.pos;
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

// ---- Lookahead ----

void Parser::Lookahead::add(std::string_view text, bool quoted) {
  // Rules may test the same alternative twice; the message should still list it once.
  for (std::size_t i = 0; i < count_; ++i)
    if (alts_[i].text == text && alts_[i].quoted == quoted) return;
  internal_check(count_ < kMaxAlts, "parser: a choice of more alternatives than a lookahead holds");
  alts_[count_++] = {text, quoted};
}

// Like the other peeks of this class, it records the alternative whether or not it matches. The
// list is used only if fail() is called later.
bool Parser::Lookahead::peek_keyword(std::string_view kw) {
  add(kw, true);
  return p_.peek_keyword(kw);
}

bool Parser::Lookahead::peek_group(Delim d) {
  add(group_name(d), false);
  return p_.peek_group(d);
}

bool Parser::Lookahead::peek_op(std::string_view op) {
  add(op, true);
  return p_.peek_op(op);
}

// Recorded as curly braces, although a fragment that stands for a block matches as well.
bool Parser::Lookahead::peek_block() {
  add(group_name(Delim::Brace), false);
  return p_.peek_block();
}

bool Parser::Lookahead::peek_end() {
  // At the top level and in an invisible group nothing is recorded, because neither has a closing
  // character to name.
  if (p_.cur_.scope_group != kNone) {
    std::string_view close = closing_text(p_.toks_[p_.cur_.scope_group].delim);
    if (!close.empty()) add(close, true);
  }
  return p_.at_end();
}

void Parser::Lookahead::fail() {
  if (p_.failed()) return;
  // The alternatives describe the place where the lookahead was made. Once the cursor has moved
  // they no longer apply, and the message falls back to a general one.
  const std::size_t count = p_.cur_.pos == start_ ? count_ : 0;
  if (count == 0) {
    const Token* t = p_.peek();
    if (!t) p_.fail_at(p_.end_span(), "unexpected end of input");
    else p_.fail_at(t->span, "unexpected token");
    return;
  }
  // One alternative gives "expected `,`", two are joined by "or", and three or more give "expected
  // one of: " with commas between them.
  std::string msg = count > 2 ? "expected one of: " : "expected ";
  for (std::size_t i = 0; i < count; ++i) {
    if (i) msg += count == 2 ? " or " : ", ";
    if (alts_[i].quoted) append_backticked(msg, alts_[i].text);
    else msg += alts_[i].text;
  }
  p_.fail(msg);
}

// ---- Depth ----

Parser::DepthGuard::DepthGuard(Parser& p) : p_(p) {
  // The guard stays unentered after an earlier failure, so the calling rule stops without
  // replacing the first error.
  if (p.failed()) return;
  // The count decides on every thread that has the stack the bound needs;
  // the stack check only on smaller ones.
  if (p.cur_.depth >= kMaxNesting || !p.stack_.has_room()) {
    p.fail("nesting too deep");
    return;
  }
  // The depth is part of the cursor, which is why reset() insists that it equals the mark's.
  ++p.cur_.depth;
  entered_ = true;
}

// ---- Errors ----

void Parser::fail(std::string_view message) {
  // The first error wins: rules may go on calling this while they unwind without losing the
  // original cause.
  if (failed()) return;
  if (at_end()) {
    // At the end of a scope "expected identifier" becomes "unexpected end of input, expected
    // identifier", placed at the closing delimiter or the call site.
    std::string m = "unexpected end of input, ";
    m += message;
    error_ = Error::at(end_span(), std::move(m));
  } else {
    error_ = Error::at(position_span(), std::string(message));
  }
}

// Takes the caller's span and wording as they are, without the end-of-input prefix that fail()
// adds.
void Parser::fail_at(SpanId span, std::string message) {
  if (failed()) return;
  error_ = Error::at(span, std::move(message));
}

// May be called only after a failure; the returned reference points into the parser.
const Error& Parser::error() const {
  internal_check(error_.has_value(), "parser: asked for the error of a parse that did not fail");
  return *error_;
}

// Called once the grammar is done. A real error comes first, then the leftover noted in a group,
// then what remains at the top level, so at most one is reported.
std::optional<Error> Parser::finish() {
  if (failed()) return error();
  if (cur_.unfinished_token != kNone) {
    const Token& t = toks_[cur_.unfinished_token];
    std::string msg = "unexpected token";
    std::string close = closing_name(cur_.unfinished_delim);
    // An invisible group has no closing character, so its leftover is reported without the
    // "expected" part.
    if (!close.empty()) {
      msg += ", expected ";
      msg += close;
    }
    return Error::at(t.span, std::move(msg));
  }
  // Leftovers at the top: look through invisible groups (their content
  // follows them in the flat array); an empty one is no token at all.
  for (std::uint32_t i = cur_.pos; i < cur_.end; ++i) {
    if (toks_[i].is_group(Delim::None)) continue;
    return Error::at(toks_[i].span, "unexpected token");
  }
  return std::nullopt;
}

}  // namespace zv::syntax
