// The template language of Builder::q. Each template is read into an array
// of tokens once, when the library is loaded, by one scanner.
//
// A template holds identifiers and keywords, lifetimes ('_, 'a), unsuffixed
// integers, "…" string literals, punctuation and the six delimiters. A run
// of punctuation characters is split greedily into Rust's operators (`::`,
// `=>`, `->`, `&=`, `>>`, `..=`, …); inside one operator every character is
// joint to the next and the last one is alone, so `Context<'_>|` is `>`
// alone then `|` alone. Text the scanner cannot read as those tokens, as
// rustc would lex it, is rejected with a reason: a test reads every
// template of the library (tests/cpp/template_test.cpp), and writing a
// rejected one fails the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/token.h"

namespace zv {

namespace tmpl {

// The scanner reads characters through a pointer and one class table rather
// than through std::string_view and per-character searches; it stays
// constexpr, though the library runs it only when it is loaded.
enum CharClass : std::uint8_t { kOther, kSpace, kIdentStart, kDigit, kQuote, kTick, kOpen, kClose, kPunct };

struct CharClasses {
  std::uint8_t of[128]{};
};
inline constexpr CharClasses kCharClasses = [] {
  CharClasses t;
  for (char c = 'a'; c <= 'z'; ++c) t.of[static_cast<unsigned char>(c)] = kIdentStart;
  for (char c = 'A'; c <= 'Z'; ++c) t.of[static_cast<unsigned char>(c)] = kIdentStart;
  t.of[static_cast<unsigned char>('_')] = kIdentStart;
  for (char c = '0'; c <= '9'; ++c) t.of[static_cast<unsigned char>(c)] = kDigit;
  for (char c : {' ', '\n', '\t', '\r'}) t.of[static_cast<unsigned char>(c)] = kSpace;
  // Punctuation, but `'`: set below, it only opens a lifetime here.
  for (char c : kPunctChars) t.of[static_cast<unsigned char>(c)] = kPunct;
  for (Delim d : {Delim::Paren, Delim::Brace, Delim::Bracket}) {
    t.of[static_cast<unsigned char>(open_char(d))] = kOpen;
    t.of[static_cast<unsigned char>(close_char(d))] = kClose;
  }
  t.of[static_cast<unsigned char>('"')] = kQuote;
  t.of[static_cast<unsigned char>('\'')] = kTick;
  return t;
}();

constexpr std::uint8_t char_class(char c) {
  return static_cast<unsigned char>(c) < 128 ? kCharClasses.of[static_cast<unsigned char>(c)] : std::uint8_t{kOther};
}
constexpr bool ident_start(char c) { return char_class(c) == kIdentStart; }
constexpr bool ident_char(char c) { return char_class(c) == kIdentStart || char_class(c) == kDigit; }

// The end of the integer starting at i; one that rustc would lex as more
// (`1.5` and `1.` are floats, `1e`, `1u8`, `0x1` carry letters) cannot be
// read, and sets `why`.
constexpr std::size_t integer_end(const char* t, std::size_t n, std::size_t i, const char*& why) {
  std::size_t j = i;
  while (j < n && (char_class(t[j]) == kDigit || t[j] == '_')) ++j;
  if (j < n && ident_start(t[j])) why = "an integer with a suffix or exponent";
  if (j < n && t[j] == '.' && (j + 1 == n || (t[j + 1] != '.' && !ident_start(t[j + 1]))))
    why = "a float literal";
  return j;
}

// Reads the n characters at `t` into `sink`, which takes view(kind, text),
// punct(ch, spacing), open(delim) and close(). Returns why the text cannot
// be lexed, or null; on a reason the sink has been given only a prefix.
template <class Sink>
constexpr const char* scan(const char* t, std::size_t n, Sink& sink) {
  const char* why = nullptr;
  std::size_t i = 0;
  while (i < n) {
    const char c = t[i];
    switch (char_class(c)) {
      case kSpace:
        ++i;
        continue;
      case kIdentStart: {
        std::size_t j = i + 1;
        if (c == 'r' && j + 1 < n && t[j] == '#' && ident_start(t[j + 1])) j += 2;  // r#ident
        while (j < n && ident_char(t[j])) ++j;
        sink.view(TokKind::Ident, std::string_view(t + i, j - i));
        i = j;
        continue;
      }
      case kDigit: {
        const std::size_t j = integer_end(t, n, i, why);
        if (why) return why;
        sink.view(TokKind::Literal, std::string_view(t + i, j - i));
        i = j;
        continue;
      }
      case kQuote: {
        std::size_t j = i + 1;
        while (j < n && t[j] != '"') j += t[j] == '\\' ? 2 : 1;
        if (j >= n) return "an unterminated string";
        ++j;
        sink.view(TokKind::Literal, std::string_view(t + i, j - i));
        i = j;
        continue;
      }
      case kTick:
        if (i + 1 < n && ident_start(t[i + 1])) {
          std::size_t j = i + 2;
          while (j < n && ident_char(t[j])) ++j;
          if (j < n && t[j] == '\'') return "a character literal";
          sink.punct('\'', Spacing::Joint);
          sink.view(TokKind::Ident, std::string_view(t + i + 1, j - i - 1));
          i = j;
          continue;
        }
        break;  // a lone `'`: read as a run below, which rejects it
      case kOpen:
        sink.open(delim_opened_by(c));
        ++i;
        continue;
      case kClose:
        sink.close();
        ++i;
        continue;
      default:
        break;
    }
    // A run of punctuation, up to a space, a delimiter or a token start.
    std::size_t j = i;
    for (; j < n; ++j) {
      const std::uint8_t k = char_class(t[j]);
      if (k == kPunct || k == kOther) continue;
      if (k == kTick && !(j + 1 < n && ident_start(t[j + 1]))) continue;
      break;
    }
    for (std::size_t k = i; k < j; ++k)
      if (char_class(t[k]) != kPunct)
        return t[k] == '\'' ? "a character literal or a lone `'`" : "a character that is no token";
    while (i < j) {
      // Most runs are one character; only a longer one can be a glued op.
      const std::size_t len = j - i == 1 ? 1 : glued_len(std::string_view(t + i, j - i));
      for (std::size_t k = 0; k < len; ++k) sink.punct(t[i + k], k + 1 < len ? Spacing::Joint : Spacing::Alone);
      i += len;
    }
  }
  return nullptr;
}

// A string literal as a template argument, for `_q`.
template <std::size_t N>
struct Literal {
  char chars[N];
  consteval Literal(const char (&text)[N]) {  // NOLINT: converts implicitly on purpose
    for (std::size_t i = 0; i < N; ++i) chars[i] = text[i];
  }
  constexpr std::string_view view() const { return {chars, N - 1}; }
};

// A delimiter that the template does not match itself: a close of a group
// opened before it, or an open that a later template closes. `at` is the
// index of the token it comes before (a close) or of the group (an open).
struct Boundary {
  std::uint32_t at;
  bool opens;
};

// A template read into tokens: groups that it matches itself already carry
// their length, and its boundaries are in order (every close before every
// open, since a close after an open would match it). One per distinct
// text, read when the library is loaded (template.cpp), never freed; the
// tokens view into the text.
class Compiled {
 public:
  // Reads `text`; a text that cannot be lexed has no tokens and a reason.
  explicit Compiled(std::string_view text);
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;

  std::string_view text;
  const Token* tokens = nullptr;
  std::uint32_t token_count = 0;
  std::uint32_t boundary_count = 0;
  const Boundary* boundaries = nullptr;
  const char* rejected = nullptr;  // why the text cannot be lexed, or null
  // The template read before this one: every template in the program,
  // from last_compiled().
  const Compiled* previous = nullptr;
};

// The last template read; the rest through `previous`.
const Compiled* last_compiled();

// A template's tokens in static storage, read when the library is loaded:
// the reading is not constant evaluation, which took a third of the
// compile of the expansion files, and emits no token arrays.
template <Literal kText>
struct CompiledFor {
  static inline const Compiled kCompiled{kText.view()};
};

}  // namespace tmpl

// The argument of Builder::q: a template literal, `"let mut x ="_q`, read
// into tokens when the library is loaded, so that writing it is a copy.
class Template {
 public:
  std::string_view text() const { return compiled_->text; }
  // How many tokens q() appends for it.
  std::uint32_t tokens() const { return compiled_->token_count; }
  const tmpl::Compiled& compiled() const { return *compiled_; }

 private:
  template <tmpl::Literal kText>
  friend consteval Template operator""_q();
  constexpr explicit Template(const tmpl::Compiled& c) : compiled_(&c) {}

  const tmpl::Compiled* compiled_;
};

template <tmpl::Literal kText>
consteval Template operator""_q() {
  return Template(tmpl::CompiledFor<kText>::kCompiled);
}

}  // namespace zv
