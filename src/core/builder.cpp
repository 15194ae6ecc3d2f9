#include "core/builder.h"

#include <cassert>

#include "core/arena.h"

namespace zv {

namespace {

bool ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
bool delimiter(char c) { return c == '(' || c == ')' || c == '{' || c == '}' || c == '[' || c == ']'; }

// Length of the longest Rust operator at the start of `s` (1 when none):
// `<<=` `>>=` `...` `..=` `::` `->` `=>` `==` `!=` `<=` `>=` `&&` `||`
// `+=` `-=` `*=` `/=` `%=` `^=` `&=` `|=` `<<` `>>` `..`.
std::size_t operator_len(std::string_view s) {
  if (s.size() < 2) return 1;
  const char a = s[0], b = s[1];
  const char c = s.size() > 2 ? s[2] : '\0';
  switch (a) {
    case '<':
    case '>':
      if (b == a) return c == '=' ? 3 : 2;
      return b == '=' ? 2 : 1;
    case '.':
      if (b != '.') return 1;
      return c == '.' || c == '=' ? 3 : 2;
    case ':': return b == ':' ? 2 : 1;
    case '-':
    case '=': return b == '>' || b == '=' ? 2 : 1;
    case '&':
    case '|': return b == a || b == '=' ? 2 : 1;
    case '!':
    case '+':
    case '*':
    case '/':
    case '%':
    case '^': return b == '=' ? 2 : 1;
  }
  return 1;
}

}  // namespace

std::string_view numbered_name(Arena& arena, std::string_view prefix, std::uint32_t index) {
  char digits[10];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + index % 10);
    index /= 10;
  } while (index != 0);
  char* p = static_cast<char*>(arena.allocate(prefix.size() + n, 1));
  for (std::size_t i = 0; i < prefix.size(); ++i) p[i] = prefix[i];
  for (std::size_t i = 0; i < n; ++i) p[prefix.size() + i] = digits[n - 1 - i];
  return {p, prefix.size() + n};
}

Builder& Builder::q(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size()) {
    char c = t[i];
    if (space(c)) {
      ++i;
    } else if (ident_start(c)) {
      std::size_t j = i + 1;
      if (c == 'r' && j + 1 < t.size() && t[j] == '#' && ident_start(t[j + 1])) j += 2;  // r#ident
      while (j < t.size() && ident_char(t[j])) ++j;
      push_view(TokKind::Ident, t.substr(i, j - i));
      i = j;
    } else if (digit(c)) {
      std::size_t j = i + 1;
      while (j < t.size() && ident_char(t[j])) ++j;
      push_view(TokKind::Literal, t.substr(i, j - i));
      i = j;
    } else if (c == '"') {
      std::size_t j = i + 1;
      while (j < t.size() && t[j] != '"') j += t[j] == '\\' ? 2 : 1;
      j = j < t.size() ? j + 1 : t.size();
      push_view(TokKind::Literal, t.substr(i, j - i));
      i = j;
    } else if (c == '\'' && i + 1 < t.size() && ident_start(t[i + 1])) {
      std::size_t j = i + 2;
      while (j < t.size() && ident_char(t[j])) ++j;
      punct('\'', Spacing::Joint);
      push_view(TokKind::Ident, t.substr(i + 1, j - i - 1));
      i = j;
    } else if (c == '(' || c == '{' || c == '[') {
      open(c == '(' ? Delim::Paren : c == '{' ? Delim::Brace : Delim::Bracket);
      ++i;
    } else if (c == ')' || c == '}' || c == ']') {
      close();
      ++i;
    } else {
      // A run of punctuation, up to a space, a delimiter or a token start.
      std::size_t j = i;
      while (j < t.size() && !space(t[j]) && !delimiter(t[j]) && !ident_char(t[j]) && t[j] != '"' &&
             !(t[j] == '\'' && j + 1 < t.size() && ident_start(t[j + 1])))
        ++j;
      std::string_view run = t.substr(i, j - i);
      while (!run.empty()) {
        std::size_t n = operator_len(run);
        for (std::size_t k = 0; k < n; ++k) punct(run[k], k + 1 < n ? Spacing::Joint : Spacing::Alone);
        run.remove_prefix(n);
      }
      i = j;
    }
  }
  return *this;
}

void Builder::push_view(TokKind kind, std::string_view text) {
  Token tok;
  tok.kind = kind;
  tok.text = text;
  tok.span = span_;
  out_.push_back(tok);
}

Builder& Builder::ident(std::string_view text) { return ident(text, span_); }

Builder& Builder::ident(std::string_view text, SpanId span) {
  Token tok;
  tok.kind = TokKind::Ident;
  // The caller's text may be a temporary; the output must outlive it.
  tok.text = arena_.store(text);
  tok.span = span;
  out_.push_back(tok);
  return *this;
}

Builder& Builder::numbered_ident(std::string_view prefix, std::uint32_t index) {
  Token tok;
  tok.kind = TokKind::Ident;
  tok.text = numbered_name(arena_, prefix, index);
  tok.span = span_;
  out_.push_back(tok);
  return *this;
}

Builder& Builder::punct(char ch, Spacing spacing) { return punct(ch, spacing, span_); }

Builder& Builder::punct(char ch, Spacing spacing, SpanId span) {
  Token tok;
  tok.kind = TokKind::Punct;
  tok.ch = ch;
  tok.spacing = spacing;
  tok.span = span;
  out_.push_back(tok);
  return *this;
}

Builder& Builder::literal(std::string_view text) { return literal(text, span_); }

Builder& Builder::literal(std::string_view text, SpanId span) {
  Token tok;
  tok.kind = TokKind::Literal;
  tok.text = arena_.store(text);
  tok.span = span;
  out_.push_back(tok);
  return *this;
}

Builder& Builder::unsuffixed(std::uint32_t value) {
  Token tok;
  tok.kind = TokKind::Literal;
  tok.text = numbered_name(arena_, "", value);
  tok.span = span_;
  out_.push_back(tok);
  return *this;
}

Builder& Builder::open(Delim delim) { return open(delim, span_); }

Builder& Builder::open(Delim delim, SpanId span) {
  Token tok;
  tok.kind = TokKind::Group;
  tok.delim = delim;
  tok.span = tok.span_open = tok.span_close = span;
  open_.push_back(static_cast<std::uint32_t>(out_.size()));
  out_.push_back(tok);
  return *this;
}

Builder& Builder::close() {
  assert(!open_.empty() && "close() without open()");
  if (open_.empty()) return *this;
  std::uint32_t at = open_.back();
  open_.pop_back();
  out_[at].len = static_cast<std::uint32_t>(out_.size() - at - 1);
  return *this;
}

Builder& Builder::append(TokenSpan toks) {
  append_tokens(out_, toks);
  return *this;
}

}  // namespace zv
