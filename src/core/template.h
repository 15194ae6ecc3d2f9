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

constexpr bool ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
constexpr bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }
constexpr bool digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
constexpr bool delimiter(char c) { return delim_opened_by(c) != Delim::None || delim_closed_by(c) != Delim::None; }
// The characters of proc_macro's punctuation, but `'`, which only opens a
// lifetime here.
constexpr bool punct_char(char c) { return std::string_view("=<>!~+-*/%^&|@.,;:#$?").find(c) != std::string_view::npos; }

// Not constexpr on purpose: reached while a template is compiled, it makes
// the template a compile error, whose notes show this call and its reason.
inline void cannot_lex(const char* why) { static_cast<void>(why); }

// The end of the integer starting at i; one that rustc would lex as more
// (`1.5` and `1.` are floats, `1e`, `1u8`, `0x1` carry letters) cannot be
// read.
constexpr std::size_t integer_end(std::string_view t, std::size_t i) {
  std::size_t j = i;
  while (j < t.size() && (digit(t[j]) || t[j] == '_')) ++j;
  if (j < t.size() && ident_start(t[j])) cannot_lex("an integer with a suffix or exponent");
  if (j < t.size() && t[j] == '.' && (j + 1 == t.size() || (t[j + 1] != '.' && !ident_start(t[j + 1]))))
    cannot_lex("a float literal");
  return j;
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
      const std::size_t j = integer_end(t, i);
      sink.view(TokKind::Literal, t.substr(i, j - i));
      i = j;
    } else if (c == '"') {
      std::size_t j = i + 1;
      while (j < t.size() && t[j] != '"') j += t[j] == '\\' ? 2 : 1;
      if (j >= t.size()) {
        cannot_lex("an unterminated string");
        j = t.size() - 1;
      }
      ++j;
      sink.view(TokKind::Literal, t.substr(i, j - i));
      i = j;
    } else if (c == '\'' && i + 1 < t.size() && ident_start(t[i + 1])) {
      std::size_t j = i + 2;
      while (j < t.size() && ident_char(t[j])) ++j;
      if (j < t.size() && t[j] == '\'') cannot_lex("a character literal");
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
      for (char p : run)
        if (!punct_char(p)) cannot_lex(p == '\'' ? "a character literal or a lone `'`" : "a character that is no token");
      while (!run.empty()) {
        const std::size_t n = glued_len(run);
        for (std::size_t k = 0; k < n; ++k) sink.punct(run[k], k + 1 < n ? Spacing::Joint : Spacing::Alone);
        run.remove_prefix(n);
      }
      i = j;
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
};

consteval Sizes measure(std::string_view t) {
  struct Sink {
    Sizes sizes;
    std::uint32_t depth = 0;
    constexpr void view(TokKind, std::string_view) { ++sizes.tokens; }
    constexpr void punct(char, Spacing) { ++sizes.tokens; }
    constexpr void open(Delim) {
      ++sizes.tokens;
      ++depth;
    }
    constexpr void close() {
      if (depth == 0) ++sizes.boundaries;
      else --depth;
    }
  } sink;
  scan(t, sink);
  sink.sizes.boundaries += sink.depth;
  return sink.sizes;
}

template <Sizes kSizes>
struct Parts {
  Token tokens[kSizes.tokens ? kSizes.tokens : 1];
  Boundary boundaries[kSizes.boundaries ? kSizes.boundaries : 1];
};

template <Sizes kSizes>
consteval Parts<kSizes> compile(std::string_view t) {
  struct Sink {
    Parts<kSizes> parts{};
    std::uint32_t tokens = 0, boundaries = 0, depth = 0;
    std::uint32_t open_at[kSizes.tokens ? kSizes.tokens : 1]{};  // the groups still open
    constexpr Token& add(TokKind kind) {
      Token& tok = parts.tokens[tokens++];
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
        parts.boundaries[boundaries++] = {tokens, false};
        return;
      }
      const std::uint32_t at = open_at[--depth];
      parts.tokens[at].len = tokens - at - 1;
    }
  } sink;
  scan(t, sink);
  for (std::uint32_t k = 0; k < sink.depth; ++k) sink.parts.boundaries[sink.boundaries++] = {sink.open_at[k], true};
  return sink.parts;
}

// One per distinct template text, in static storage: the tokens view into
// the literal `kText`, which lives as long as the program.
template <Literal kText>
struct CompiledFor {
  static constexpr Sizes kSizes = measure(kText.view());
  static constexpr Parts<kSizes> kParts = compile<kSizes>(kText.view());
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
