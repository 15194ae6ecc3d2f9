// Rust source text to the flat token array, following rustc's own lexer
// rules for where one token ends, and rustc's proc-macro conversion for
// spacing, lifetimes and doc comments.
#include "lexer/lexer.h"

#include <cstdio>
#include <string>

#include "core/arena.h"

namespace zv {

namespace {

constexpr char32_t kEof = 0xffffffff;

// `'` starts a lifetime or a character literal here.
bool is_punct_char(char c) { return c != '\'' && kPunctChars.find(c) != std::string_view::npos; }

bool is_ascii_ident_start(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_hex(char32_t c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Rust's Pattern_White_Space.
bool is_whitespace(char32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x0b || c == 0x0c || c == 0x85 ||
         c == 0x200e || c == 0x200f || c == 0x2028 || c == 0x2029;
}

// Every non-ASCII character that is not white space counts as an identifier
// character: rustc's finer XID tables are not needed to find token ends.
bool is_ident_start(char32_t c) { return is_ascii_ident_start(c) || (c >= 0x80 && c != kEof && !is_whitespace(c)); }
bool is_ident_continue(char32_t c) { return is_ident_start(c) || is_digit(c); }

class Lexer {
 public:
  Lexer(std::string_view src, Arena& arena, SourceMap& map) : src_(src), arena_(arena), map_(map) {}

  LexResult run();

 private:
  // ---- Characters ----
  // Decodes the character at byte offset `at`; `width` gets its length.
  char32_t decode(std::size_t at, std::size_t* width) const;
  char32_t peek(std::size_t ahead = 0) const;  // `ahead` characters past pos_
  void bump(std::size_t n = 1);
  bool eof() const { return pos_ >= src_.size(); }

  // ---- Trivia ----
  std::size_t skip_shebang(std::size_t start);
  // Skips white space and ordinary comments; stops at a doc comment.
  bool skip_trivia();
  bool line_comment();
  bool block_comment();

  // ---- Tokens ----
  bool token();
  void ident_or_prefixed();
  bool quoted(char32_t quote, std::size_t lo);  // after the opening quote
  bool raw_string(std::size_t lo);  // at the first `#` or `"` after `r`
  void number();
  bool lifetime_or_char();
  void suffix();
  bool punct();
  bool open_group(Delim d);
  bool close_group(Delim d);

  // ---- Output ----
  SpanId span(std::size_t lo, std::size_t hi) {
    return map_.add(static_cast<std::uint32_t>(lo), static_cast<std::uint32_t>(hi));
  }
  void push(Token t) {
    t.origin = static_cast<std::uint32_t>(out_.size());
    out_.push_back(t);
  }
  // An identifier or a literal: the source text from lo to hi.
  void push_text(TokKind kind, std::size_t lo, std::size_t hi);
  void push_punct(char c, Spacing s, SpanId sp);
  void doc_comment(bool inner, std::string_view body, std::size_t lo, std::size_t hi);
  bool fail(std::string message, std::size_t at) {
    error_ = LexError{std::move(message), static_cast<std::uint32_t>(at)};
    return false;
  }

  struct Open {
    std::uint32_t index;
    Delim delim;
    std::size_t offset;
  };

  std::string_view src_;
  Arena& arena_;
  SourceMap& map_;
  std::size_t pos_ = 0;
  TokenVec out_;
  std::vector<Open> open_;
  std::optional<LexError> error_;
};

char32_t Lexer::decode(std::size_t at, std::size_t* width) const {
  if (at >= src_.size()) {
    *width = 0;
    return kEof;
  }
  auto b = static_cast<unsigned char>(src_[at]);
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
  if (at + n > src_.size()) n = 1;
  if (n == 1) {
    *width = 1;
    return b;
  }
  char32_t c = b & (0x7f >> n);
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(src_[at + i]) & 0x3f);
  *width = n;
  return c;
}

char32_t Lexer::peek(std::size_t ahead) const {
  std::size_t at = pos_, w = 0;
  for (std::size_t i = 0; i < ahead; ++i) {
    decode(at, &w);
    if (w == 0) return kEof;
    at += w;
  }
  return decode(at, &w);
}

void Lexer::bump(std::size_t n) {
  for (std::size_t i = 0; i < n && pos_ < src_.size(); ++i) {
    std::size_t w = 0;
    decode(pos_, &w);
    pos_ += w;
  }
}

std::size_t Lexer::skip_shebang(std::size_t start) {
  if (src_.substr(start, 2) != "#!") return start;
  // `#![attr]` is an inner attribute, even across comments and white space.
  pos_ = start + 2;
  bool ok = skip_trivia();
  bool attr = ok && !eof() && src_[pos_] == '[';
  pos_ = start;
  error_.reset();
  if (attr) return start;
  std::size_t nl = src_.find('\n', start);
  return nl == std::string_view::npos ? src_.size() : nl;
}

bool Lexer::skip_trivia() {
  while (!eof()) {
    char32_t c = peek();
    if (is_whitespace(c)) {
      bump();
    } else if (c == '/' && peek(1) == '/') {
      // `///x` and `//!` are doc comments, `////` is not.
      char32_t c2 = peek(2);
      if (c2 == '!' || (c2 == '/' && peek(3) != '/')) return true;
      std::size_t nl = src_.find('\n', pos_);
      pos_ = nl == std::string_view::npos ? src_.size() : nl;
    } else if (c == '/' && peek(1) == '*') {
      // `/**x` and `/*!` are doc comments, `/**/` and `/***` are not.
      char32_t c2 = peek(2);
      if (c2 == '!' || (c2 == '*' && peek(3) != '*' && peek(3) != '/')) return true;
      if (!block_comment()) return false;
    } else {
      return true;
    }
  }
  return true;
}

bool Lexer::line_comment() {
  std::size_t lo = pos_;
  bool inner = src_[pos_ + 2] == '!';
  std::size_t nl = src_.find('\n', pos_);
  std::size_t hi = nl == std::string_view::npos ? src_.size() : nl;
  std::string_view body = src_.substr(lo + 3, hi - lo - 3);
  std::size_t end = hi;
  if (!body.empty() && body.back() == '\r') {
    body.remove_suffix(1);
    --end;
  }
  pos_ = hi;
  doc_comment(inner, body, lo, end);
  return true;
}

// Skips a (nested) block comment starting at pos_; for a doc comment, emits it.
bool Lexer::block_comment() {
  std::size_t lo = pos_;
  char32_t c2 = peek(2);
  bool doc = c2 == '!' || (c2 == '*' && peek(3) != '*' && peek(3) != '/');
  bool inner = c2 == '!';
  std::size_t i = pos_ + 2;
  std::size_t depth = 1;
  while (depth > 0) {
    if (i + 1 >= src_.size()) return fail("unterminated block comment", lo);
    if (src_[i] == '/' && src_[i + 1] == '*') {
      ++depth;
      i += 2;
    } else if (src_[i] == '*' && src_[i + 1] == '/') {
      --depth;
      i += 2;
    } else {
      ++i;
    }
  }
  pos_ = i;
  if (doc) doc_comment(inner, src_.substr(lo + 3, i - 2 - (lo + 3)), lo, i);
  return true;
}

// Whether a doc comment's string literal shows `c` as `\u{…}`: rustc
// escapes each character as char::escape_debug does, so control, format,
// separator, private-use and combining characters are written out. The
// non-ASCII sets here are the common blocks, not the full Unicode tables.
bool escaped_in_doc(char32_t c) {
  if (c < 0x20 || c == 0x7f) return true;
  if (c < 0x80) return false;
  struct Range {
    char32_t lo, hi;
  };
  static constexpr Range kRanges[] = {
      {0x80, 0xa0},     {0xad, 0xad},     {0x300, 0x36f},   {0x483, 0x489},   {0x591, 0x5bd},
      {0x600, 0x605},   {0x61c, 0x61c},   {0x6dd, 0x6dd},   {0x70f, 0x70f},   {0x1680, 0x1680},
      {0x180e, 0x180e}, {0x1ab0, 0x1aff}, {0x1dc0, 0x1dff}, {0x2000, 0x200f}, {0x2028, 0x202f},
      {0x205f, 0x2064}, {0x2066, 0x206f}, {0x20d0, 0x20ff}, {0x3000, 0x3000}, {0xe000, 0xf8ff},
      {0xfe00, 0xfe0f}, {0xfe20, 0xfe2f}, {0xfeff, 0xfeff}, {0xfff9, 0xfffb}, {0xe0000, 0xe0fff},
      {0xf0000, 0x10ffff},
  };
  for (const Range& r : kRanges)
    if (c >= r.lo && c <= r.hi) return true;
  return false;
}

// `#` [`!`] `[doc = "body"]`, as rustc hands a doc comment to a macro: the
// body as a plain string literal, escaped as char::escape_debug does.
void Lexer::doc_comment(bool inner, std::string_view body, std::size_t lo, std::size_t hi) {
  std::string lit = "\"";
  lit.reserve(body.size() + 2);
  for (std::size_t i = 0; i < body.size();) {
    std::size_t w = 0;
    char32_t c = decode(static_cast<std::size_t>(body.data() - src_.data()) + i, &w);
    switch (c) {
      case '\0': lit += "\\0"; break;
      case '\t': lit += "\\t"; break;
      case '\n': lit += "\\n"; break;
      case '\\': lit += "\\\\"; break;
      case '"': lit += "\\\""; break;
      case '\'': lit += "\\'"; break;
      case '\r':
        // rustc reads sources with CRLF already turned into LF.
        if (i + 1 < body.size() && body[i + 1] == '\n') break;
        lit += "\\r";
        break;
      default:
        if (escaped_in_doc(c)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          lit += buf;
        } else {
          lit += body.substr(i, w);
        }
    }
    i += w ? w : 1;
  }
  lit += '"';

  push_punct('#', Spacing::Alone, span(lo, hi));
  if (inner) push_punct('!', Spacing::Alone, span(lo, hi));
  Token g;
  g.kind = TokKind::Group;
  g.delim = Delim::Bracket;
  g.len = 3;
  g.span = span(lo, hi);
  g.span_open = span(lo, hi);
  g.span_close = span(lo, hi);
  push(g);
  Token id;
  id.kind = TokKind::Ident;
  id.text = "doc";
  id.span = span(lo, hi);
  push(id);
  push_punct('=', Spacing::Alone, span(lo, hi));
  Token l;
  l.kind = TokKind::Literal;
  l.text = arena_.store(lit);
  l.span = span(lo, hi);
  push(l);
}

void Lexer::push_text(TokKind kind, std::size_t lo, std::size_t hi) {
  Token t;
  t.kind = kind;
  t.text = src_.substr(lo, hi - lo);
  t.span = span(lo, hi);
  push(t);
}

void Lexer::push_punct(char c, Spacing s, SpanId sp) {
  Token t;
  t.kind = TokKind::Punct;
  t.ch = c;
  t.spacing = s;
  t.span = sp;
  push(t);
}

bool Lexer::token() {
  const char32_t c = peek();
  if (c == '/' && peek(1) == '/') return line_comment();
  if (c == '/' && peek(1) == '*') return block_comment();
  if (c < 0x80) {
    const char ascii = static_cast<char>(c);
    if (Delim d = delim_opened_by(ascii); d != Delim::None) return open_group(d);
    if (Delim d = delim_closed_by(ascii); d != Delim::None) return close_group(d);
  }
  switch (c) {
    case '\'': return lifetime_or_char();
    case '"': {
      std::size_t lo = pos_;
      bump();
      if (!quoted('"', lo)) return false;
      suffix();
      push_text(TokKind::Literal, lo, pos_);
      return true;
    }
    default: break;
  }
  if (is_digit(c)) {
    number();
    return true;
  }
  if (is_ident_start(c)) {
    ident_or_prefixed();
    return error_ == std::nullopt;
  }
  if (c < 0x80 && is_punct_char(static_cast<char>(c))) return punct();
  std::size_t w = 0;
  decode(pos_, &w);
  std::string shown(src_.substr(pos_, w ? w : 1));
  if (c < 0x20 || c == 0x7f) {  // keep the message printable
    static const char kHex[] = "0123456789abcdef";
    shown = std::string("\\u{") + (c >= 0x10 ? std::string(1, kHex[c >> 4]) : "") + kHex[c & 15] + "}";
  }
  return fail("unknown start of token: " + shown, pos_);
}

void Lexer::ident_or_prefixed() {
  const std::size_t lo = pos_;
  const char32_t c = peek(), c1 = peek(1), c2 = peek(2);
  auto literal_after = [&](bool ok) {
    if (!ok) return;
    suffix();
    push_text(TokKind::Literal, lo, pos_);
  };
  if (c == 'r' && c1 == '#' && is_ident_start(c2)) {
    bump(3);
    while (is_ident_continue(peek())) bump();
    push_text(TokKind::Ident, lo, pos_);
    return;
  }
  if (c == 'r' && (c1 == '#' || c1 == '"')) {
    bump();
    return literal_after(raw_string(lo));
  }
  if ((c == 'b' || c == 'c') && c1 == '"') {
    bump(2);
    return literal_after(quoted('"', lo));
  }
  if (c == 'b' && c1 == '\'') {
    bump(2);
    return literal_after(quoted('\'', lo));
  }
  if ((c == 'b' || c == 'c') && c1 == 'r' && (c2 == '"' || c2 == '#')) {
    bump(2);
    return literal_after(raw_string(lo));
  }
  bump();
  while (is_ident_continue(peek())) bump();
  push_text(TokKind::Ident, lo, pos_);
}

// The body and closing quote of "…" or '…' (the opening quote is read).
bool Lexer::quoted(char32_t quote, std::size_t lo) {
  if (quote == '"') {
    while (!eof()) {
      char32_t c = peek();
      if (c == '"') {
        bump();
        return true;
      }
      bump(c == '\\' ? 2 : 1);
    }
    return fail("unterminated double quote string", lo);
  }
  // rustc's rule for where a quoted character ends.
  if (peek(1) == '\'' && peek() != '\\') {
    bump(2);
    return true;
  }
  while (!eof()) {
    char32_t c = peek();
    if (c == '\'') {
      bump();
      return true;
    }
    if (c == '/' || (c == '\n' && peek(1) != '\'')) break;
    bump(c == '\\' ? 2 : 1);
  }
  return fail("unterminated character literal", lo);
}

bool Lexer::raw_string(std::size_t lo) {
  std::size_t hashes = 0;
  while (!eof() && src_[pos_] == '#') ++hashes, ++pos_;
  if (eof() || src_[pos_] != '"') return fail("invalid raw string literal: expected `\"`", lo);
  ++pos_;
  std::string close = "\"" + std::string(hashes, '#');
  std::size_t end = src_.find(close, pos_);
  if (end == std::string_view::npos) return fail("unterminated raw string", lo);
  pos_ = end + close.size();
  return true;
}

void Lexer::suffix() {
  if (!is_ident_start(peek())) return;
  bump();
  while (is_ident_continue(peek())) bump();
}

void Lexer::number() {
  const std::size_t lo = pos_;
  auto cur = [&]() -> char { return pos_ < src_.size() ? src_[pos_] : '\0'; };
  auto eat_digits = [&](bool hex) {
    bool any = false;
    while (pos_ < src_.size()) {
      char c = src_[pos_];
      if (c == '_') {
        ++pos_;
      } else if (hex ? is_hex(c) : is_digit(c)) {
        any = true;
        ++pos_;
      } else {
        break;
      }
    }
    return any;
  };
  auto exponent = [&] {
    if (cur() == '-' || cur() == '+') ++pos_;
    eat_digits(false);
  };
  auto done = [&] {
    suffix();
    push_text(TokKind::Literal, lo, pos_);
  };
  const char first = src_[pos_++];
  if (first == '0') {
    const char c = cur();
    if (c == 'b' || c == 'o' || c == 'x') {
      ++pos_;
      if (!eat_digits(c == 'x')) return done();
    } else if (is_digit(c) || c == '_') {
      eat_digits(false);
    } else if (c != '.' && c != 'e' && c != 'E') {
      return done();
    }
  } else {
    eat_digits(false);
  }
  // `1..2`, `1.foo()` and `x.0.1` keep the `.` out of the number.
  if (cur() == '.' && peek(1) != '.' && !is_ident_start(peek(1))) {
    ++pos_;
    if (is_digit(cur())) {
      eat_digits(false);
      if (cur() == 'e' || cur() == 'E') {
        ++pos_;
        exponent();
      }
    }
  } else if (cur() == 'e' || cur() == 'E') {
    ++pos_;
    exponent();
  }
  done();
}

bool Lexer::lifetime_or_char() {
  const std::size_t lo = pos_;
  bump();  // '
  const char32_t c1 = peek(), c2 = peek(1);
  if (c2 == '\'' || !(is_ident_start(c1) || is_digit(c1))) {
    if (!quoted('\'', lo)) return false;
    suffix();
    push_text(TokKind::Literal, lo, pos_);
    return true;
  }
  if (c1 == 'r' && c2 == '#' && is_ident_start(peek(2))) {
    bump(3);
  } else {
    bump();
  }
  while (is_ident_continue(peek())) bump();
  if (peek() == '\'') {  // 'ab' : a (malformed) character literal
    bump();
    suffix();
    push_text(TokKind::Literal, lo, pos_);
    return true;
  }
  // A lifetime reaches a macro as `'` joint to an identifier, both
  // spanning the whole lifetime.
  SpanId quote = span(lo, pos_);
  push_punct('\'', Spacing::Joint, quote);
  Token id;
  id.kind = TokKind::Ident;
  id.text = src_.substr(lo + 1, pos_ - lo - 1);
  id.span = span(lo, pos_);
  push(id);
  return true;
}

bool Lexer::punct() {
  const char c = src_[pos_];
  const std::size_t next = pos_ + 1;
  // Joint when a punctuation token follows at once; `'` always starts a
  // lifetime or character literal, and `//`, `/*` start comments.
  bool joint = next < src_.size() && is_punct_char(src_[next]) &&
               !(src_[next] == '/' && next + 1 < src_.size() && (src_[next + 1] == '/' || src_[next + 1] == '*'));
  push_punct(c, joint ? Spacing::Joint : Spacing::Alone, span(pos_, next));
  pos_ = next;
  return true;
}

bool Lexer::open_group(Delim d) {
  Token g;
  g.kind = TokKind::Group;
  g.delim = d;
  g.span_open = span(pos_, pos_ + 1);
  open_.push_back({static_cast<std::uint32_t>(out_.size()), d, pos_});
  push(g);
  ++pos_;
  return true;
}

bool Lexer::close_group(Delim d) {
  const char c = close_char(d);
  if (open_.empty()) return fail(std::string("unexpected closing delimiter: `") + c + "`", pos_);
  const Open o = open_.back();
  if (o.delim != d)
    return fail(std::string("mismatched closing delimiter: `") + c + "` does not close `" + open_char(o.delim) + "`",
                pos_);
  open_.pop_back();
  Token& g = out_[o.index];
  g.len = static_cast<std::uint32_t>(out_.size() - o.index - 1);
  g.span_close = span(pos_, pos_ + 1);
  g.span = span(o.offset, pos_ + 1);
  ++pos_;
  return true;
}

// Offset of the first byte that is not part of well-formed UTF-8, or npos.
std::size_t invalid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : b >= 0xc2 && b <= 0xdf ? 2 : b >= 0xe0 && b <= 0xef ? 3 : b >= 0xf0 && b <= 0xf4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return i;
    char32_t c = n == 1 ? b : b & (0x7f >> n);
    for (std::size_t k = 1; k < n; ++k) {
      auto cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xc0) != 0x80) return i;
      c = (c << 6) | (cb & 0x3f);
    }
    // Overlong forms, surrogates and values past U+10FFFF.
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10ffff)) || (c >= 0xd800 && c <= 0xdfff))
      return i;
    i += n;
  }
  return std::string_view::npos;
}

LexResult Lexer::run() {
  if (map_.ranges.empty()) map_.add(0, static_cast<std::uint32_t>(src_.size()));
  // rustc reads only UTF-8 sources.
  if (std::size_t bad = invalid_utf8(src_); bad != std::string_view::npos) {
    fail("invalid UTF-8", bad);
    return LexResult{{}, error_};
  }
  std::size_t start = src_.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;  // byte order mark
  pos_ = skip_shebang(start);
  while (error_ == std::nullopt) {
    if (!skip_trivia()) break;
    if (eof()) break;
    if (!token()) break;
  }
  if (!error_ && !open_.empty()) {
    const Open& o = open_.back();
    fail(std::string("unclosed delimiter `") + open_char(o.delim) + "`", o.offset);
  }
  // Close what is still open so the array stays well formed after an error.
  while (!open_.empty()) {
    out_[open_.back().index].len = static_cast<std::uint32_t>(out_.size() - open_.back().index - 1);
    open_.pop_back();
  }
  LexResult r;
  r.tokens = std::move(out_);
  r.error = error_;
  return r;
}

}  // namespace

LexResult lex(std::string_view src, Arena& arena, SourceMap& map) { return Lexer(src, arena, map).run(); }

}  // namespace zv
