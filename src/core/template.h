// The template language of Builder::q, read by one scanner at compile time
// (to count a template's tokens) and at run time (to append them).
//
// A template holds identifiers and keywords, lifetimes ('_, 'a), unsuffixed
// integers, "…" string literals, punctuation and the six delimiters. A run
// of punctuation characters is split greedily into Rust's operators (`::`,
// `=>`, `->`, `&=`, `>>`, `..=`, …); inside one operator every character is
// joint to the next and the last one is alone, so `Context<'_>|` is `>`
// alone then `|` alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/token.h"

namespace zv {

namespace tmpl {

constexpr bool ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
constexpr bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }
constexpr bool digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
constexpr bool delimiter(char c) { return delim_opened_by(c) != Delim::None || delim_closed_by(c) != Delim::None; }

// Length of the longest Rust operator at the start of `s` (1 when none):
// `<<=` `>>=` `...` `..=` `::` `->` `=>` `==` `!=` `<=` `>=` `&&` `||`
// `+=` `-=` `*=` `/=` `%=` `^=` `&=` `|=` `<<` `>>` `..`.
constexpr std::size_t operator_len(std::string_view s) {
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

// Reads `t` into `sink`, which takes view(kind, text), punct(ch, spacing),
// open(delim) and close().
template <class Sink>
constexpr void scan(std::string_view t, Sink& sink) {
  std::size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (space(c)) {
      ++i;
    } else if (ident_start(c)) {
      std::size_t j = i + 1;
      if (c == 'r' && j + 1 < t.size() && t[j] == '#' && ident_start(t[j + 1])) j += 2;  // r#ident
      while (j < t.size() && ident_char(t[j])) ++j;
      sink.view(TokKind::Ident, t.substr(i, j - i));
      i = j;
    } else if (digit(c)) {
      std::size_t j = i + 1;
      while (j < t.size() && ident_char(t[j])) ++j;
      sink.view(TokKind::Literal, t.substr(i, j - i));
      i = j;
    } else if (c == '"') {
      std::size_t j = i + 1;
      while (j < t.size() && t[j] != '"') j += t[j] == '\\' ? 2 : 1;
      j = j < t.size() ? j + 1 : t.size();
      sink.view(TokKind::Literal, t.substr(i, j - i));
      i = j;
    } else if (c == '\'' && i + 1 < t.size() && ident_start(t[i + 1])) {
      std::size_t j = i + 2;
      while (j < t.size() && ident_char(t[j])) ++j;
      sink.punct('\'', Spacing::Joint);
      sink.view(TokKind::Ident, t.substr(i + 1, j - i - 1));
      i = j;
    } else if (delim_opened_by(c) != Delim::None) {
      sink.open(delim_opened_by(c));
      ++i;
    } else if (delim_closed_by(c) != Delim::None) {
      sink.close();
      ++i;
    } else {
      // A run of punctuation, up to a space, a delimiter or a token start.
      std::size_t j = i;
      while (j < t.size() && !space(t[j]) && !delimiter(t[j]) && !ident_char(t[j]) && t[j] != '"' &&
             !(t[j] == '\'' && j + 1 < t.size() && ident_start(t[j + 1])))
        ++j;
      std::string_view run = t.substr(i, j - i);
      while (!run.empty()) {
        const std::size_t n = operator_len(run);
        for (std::size_t k = 0; k < n; ++k) sink.punct(run[k], k + 1 < n ? Spacing::Joint : Spacing::Alone);
        run.remove_prefix(n);
      }
      i = j;
    }
  }
}

struct CountSink {
  std::uint32_t tokens = 0;
  constexpr void view(TokKind, std::string_view) { ++tokens; }
  constexpr void punct(char, Spacing) { ++tokens; }
  constexpr void open(Delim) { ++tokens; }
  constexpr void close() {}
};

constexpr std::uint32_t count_tokens(std::string_view t) {
  CountSink sink;
  scan(t, sink);
  return sink.tokens;
}

}  // namespace tmpl

// The argument of Builder::q. Only a string literal (or a constant array of
// static storage) converts to it: the tokens are views into the text, so a
// temporary would leave them dangling, and the conversion must be a
// constant expression.
class Template {
 public:
  template <std::size_t N>
  consteval Template(const char (&text)[N])  // NOLINT: converts implicitly on purpose
      : text_(text), size_(N - 1), tokens_(tmpl::count_tokens(std::string_view(text, N - 1))) {
    if (text[N - 1] != '\0') throw "a template is a string literal";
  }

  constexpr std::string_view text() const { return {text_, size_}; }
  // How many tokens q() appends for it.
  constexpr std::uint32_t tokens() const { return tokens_; }

 private:
  // Sixteen bytes, so that it is passed in registers.
  const char* text_;
  std::uint32_t size_;
  std::uint32_t tokens_;
};

}  // namespace zv
