// The template language of Builder::q, read by one scanner when the library
// is compiled: each template becomes an array of tokens.
//
// A template holds identifiers and keywords, lifetimes ('_, 'a), unsuffixed
// integers, "…" string literals, punctuation and the six delimiters. A run
// of punctuation characters is split greedily into Rust's operators (`::`,
// `=>`, `->`, `&=`, `>>`, `..=`, …); inside one operator every character is
// joint to the next and the last one is alone, so `Context<'_>|` is `>`
// alone then `|` alone. Text the scanner cannot read as those tokens, as
// rustc would lex it, stops the build (see cannot_lex).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/token.h"

namespace zv {

namespace tmpl {

// The scanner runs once per template in the compiler's constant evaluator,
// where every call and every standard-library member costs a step of its
// own: it reads characters through a pointer and one class table rather
// than through std::string_view and per-character searches.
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

// Not constexpr on purpose: reached while a template is compiled, it makes
// the template a compile error, whose notes show this call and its reason.
inline void cannot_lex(const char* why) { static_cast<void>(why); }

// The end of the integer starting at i; one that rustc would lex as more
// (`1.5` and `1.` are floats, `1e`, `1u8`, `0x1` carry letters) cannot be
// read.
constexpr std::size_t integer_end(const char* t, std::size_t n, std::size_t i) {
  std::size_t j = i;
  while (j < n && (char_class(t[j]) == kDigit || t[j] == '_')) ++j;
  if (j < n && ident_start(t[j])) cannot_lex("an integer with a suffix or exponent");
  if (j < n && t[j] == '.' && (j + 1 == n || (t[j + 1] != '.' && !ident_start(t[j + 1]))))
    cannot_lex("a float literal");
  return j;
}

// Reads the n characters at `t` into `sink`, which takes view(kind, text),
// punct(ch, spacing), open(delim) and close().
template <class Sink>
constexpr void scan(const char* t, std::size_t n, Sink& sink) {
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
        const std::size_t j = integer_end(t, n, i);
        sink.view(TokKind::Literal, std::string_view(t + i, j - i));
        i = j;
        continue;
      }
      case kQuote: {
        std::size_t j = i + 1;
        while (j < n && t[j] != '"') j += t[j] == '\\' ? 2 : 1;
        if (j >= n) {
          cannot_lex("an unterminated string");
          j = n - 1;
        }
        ++j;
        sink.view(TokKind::Literal, std::string_view(t + i, j - i));
        i = j;
        continue;
      }
      case kTick:
        if (i + 1 < n && ident_start(t[i + 1])) {
          std::size_t j = i + 2;
          while (j < n && ident_char(t[j])) ++j;
          if (j < n && t[j] == '\'') cannot_lex("a character literal");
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
        cannot_lex(t[k] == '\'' ? "a character literal or a lone `'`" : "a character that is no token");
    while (i < j) {
      // Most runs are one character; only a longer one can be a glued op.
      const std::size_t len = j - i == 1 ? 1 : glued_len(std::string_view(t + i, j - i));
      for (std::size_t k = 0; k < len; ++k) sink.punct(t[i + k], k + 1 < len ? Spacing::Joint : Spacing::Alone);
      i += len;
    }
  }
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

// A template read at compile time: its tokens, groups that it matches
// itself already carrying their length, and its boundaries in order (every
// close before every open, since a close after an open would match it).
struct Compiled {
  std::string_view text;
  const Token* tokens;
  std::uint32_t token_count;
  std::uint32_t boundary_count;
  const Boundary* boundaries;
};

struct Sizes {
  std::uint32_t tokens = 0;
  std::uint32_t boundaries = 0;
  std::uint32_t depth = 0;  // of the deepest group the template matches itself
};

consteval Sizes measure(std::string_view t) {
  struct Sink {
    Sizes sizes;
    std::uint32_t depth = 0;
    constexpr void view(TokKind, std::string_view) { ++sizes.tokens; }
    constexpr void punct(char, Spacing) { ++sizes.tokens; }
    constexpr void open(Delim) {
      ++sizes.tokens;
      if (++depth > sizes.depth) sizes.depth = depth;
    }
    constexpr void close() {
      if (depth == 0) ++sizes.boundaries;
      else --depth;
    }
  } sink;
  scan(t.data(), t.size(), sink);
  sink.sizes.boundaries += sink.depth;
  return sink.sizes;
}

// Writes a template's tokens and boundaries into arrays of the sizes that
// measure() gave. One type for every template, so that the scanner is
// instantiated once per library, not once per template.
struct CompileSink {
  Token* toks;
  Boundary* edges;
  std::uint32_t* open_at;  // the groups still open
  std::uint32_t tokens = 0, boundaries = 0, depth = 0;

  constexpr Token& add(TokKind kind) {
    Token& tok = toks[tokens++];
    tok.kind = kind;
    return tok;
  }
  constexpr void view(TokKind kind, std::string_view text) { add(kind).text = text; }
  constexpr void punct(char ch, Spacing spacing) {
    Token& tok = add(TokKind::Punct);
    tok.ch = ch;
    tok.spacing = spacing;
  }
  constexpr void open(Delim delim) {
    open_at[depth++] = tokens;
    add(TokKind::Group).delim = delim;
  }
  constexpr void close() {
    if (depth == 0) {
      edges[boundaries++] = {tokens, false};
      return;
    }
    const std::uint32_t at = open_at[--depth];
    toks[at].len = tokens - at - 1;
  }
  // The groups left open, after the closes, in order.
  constexpr void finish() {
    for (std::uint32_t k = 0; k < depth; ++k) edges[boundaries++] = {open_at[k], true};
  }
};

template <Sizes kSizes>
struct Parts {
  Token tokens[kSizes.tokens ? kSizes.tokens : 1];
  Boundary boundaries[kSizes.boundaries ? kSizes.boundaries : 1];

  // Read in place: the constant evaluator copies a returned array element
  // by element.
  consteval explicit Parts(std::string_view t) : tokens{}, boundaries{} {
    std::uint32_t open_at[kSizes.depth ? kSizes.depth : 1]{};
    CompileSink sink{tokens, boundaries, open_at};
    scan(t.data(), t.size(), sink);
    sink.finish();
  }
};

// One per distinct template text, in static storage: the tokens view into
// the literal `kText`, which lives as long as the program.
template <Literal kText>
struct CompiledFor {
  static constexpr Sizes kSizes = measure(kText.view());
  static constexpr Parts<kSizes> kParts{kText.view()};
  static constexpr Compiled kCompiled{kText.view(), kParts.tokens, kSizes.tokens, kSizes.boundaries,
                                      kParts.boundaries};
};

}  // namespace tmpl

// The argument of Builder::q: a template literal, `"let mut x ="_q`, read
// into tokens when the library is compiled, so that writing it is a copy.
class Template {
 public:
  constexpr std::string_view text() const { return compiled_->text; }
  // How many tokens q() appends for it.
  constexpr std::uint32_t tokens() const { return compiled_->token_count; }
  constexpr const tmpl::Compiled& compiled() const { return *compiled_; }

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
