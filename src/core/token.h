// The library's token model: a token stream flattened into one array.
//
// A group's entry is followed by its `len` inner entries, so the group's
// content is [i + 1, i + 1 + len) and the next tree starts at i + 1 + len.
// A cursor over such an array is a single index; skipping a group is O(1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "core/always_inline.h"

namespace zv {

// Spans are indices into a table that the host side keeps (the Rust bridge,
// or a tool's source map). Index 0 is always the call site.
using SpanId = std::uint32_t;
inline constexpr SpanId kCallSite = 0;

// Marks a token that is not an untouched copy of an input token.
inline constexpr std::uint32_t kNoOrigin = 0xffffffffu;

// Whether two texts are equal, by the first characters first: below -O2,
// where the crate builds the core, `==` calls memcmp for every pair of the
// same length, and the parser holds nearly every word against keywords.
ZV_ALWAYS_INLINE bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         (a.empty() || (a.data()[0] == b.data()[0] && std::memcmp(a.data(), b.data(), a.size()) == 0));
}

enum class TokKind : std::uint8_t { Ident, Punct, Literal, Group };
enum class Delim : std::uint8_t { Paren, Brace, Bracket, None };
enum class Spacing : std::uint8_t { Alone, Joint };

// The characters of each delimiter, indexed by Delim; an invisible group
// has none ('\0').
struct DelimChars {
  char open;
  char close;
};
inline constexpr DelimChars kDelimChars[] = {{'(', ')'}, {'{', '}'}, {'[', ']'}, {'\0', '\0'}};

// Every character a punctuation token can be: proc_macro's set. The buffer
// carries no other; the bridge's copy is checked against this one.
inline constexpr std::string_view kPunctChars = "=<>!~+-*/%^&|@.,;:#$?'";

constexpr char open_char(Delim d) { return kDelimChars[static_cast<std::uint8_t>(d)].open; }
constexpr char close_char(Delim d) { return kDelimChars[static_cast<std::uint8_t>(d)].close; }

// The visible delimiter that `c` opens or closes; Delim::None for any other
// character.
constexpr Delim delim_opened_by(char c) {
  for (Delim d : {Delim::Paren, Delim::Brace, Delim::Bracket})
    if (open_char(d) == c) return d;
  return Delim::None;
}
constexpr Delim delim_closed_by(char c) {
  for (Delim d : {Delim::Paren, Delim::Brace, Delim::Bracket})
    if (close_char(d) == c) return d;
  return Delim::None;
}

// Rust's operators of more than one character, longest first: rustc glues
// a run of joint punctuation into them greedily from the left. The
// parser's peeks, its precedence table and the template scanner all read
// this one list.
inline constexpr std::string_view kGluedOps[] = {
    "<<=", ">>=", "...", "..=", "::", "->", "=>", "==", "!=", "<=", ">=", "&&", "||",
    "+=",  "-=",  "*=",  "/=",  "%=", "^=", "&=", "|=", "<<", ">>", "..",
};

inline constexpr std::size_t kLongestGluedOp = 3;
static_assert([] {
  for (std::string_view op : kGluedOps)
    if (op.size() > kLongestGluedOp) return false;
  return true;
}());

// Length of the operator that `chars` (joint punctuation characters, the
// last one of any spacing) starts with: the longest glued one, else 1; 0
// when empty.
constexpr std::size_t glued_len(std::string_view chars) {
  if (chars.empty()) return 0;
  for (std::string_view op : kGluedOps) {
    if (op[0] != chars[0] || op.size() > chars.size()) continue;
    std::size_t k = 1;
    while (k < op.size() && op[k] == chars[k]) ++k;
    if (k == op.size()) return op.size();
  }
  return 1;
}

struct Token {
  TokKind kind = TokKind::Ident;
  Delim delim = Delim::None;          // Group
  Spacing spacing = Spacing::Alone;   // Punct
  char ch = 0;                        // Punct
  std::uint32_t len = 0;              // Group: flat entries inside
  SpanId span = kCallSite;            // Group: the whole group
  SpanId span_open = kCallSite;       // Group
  SpanId span_close = kCallSite;      // Group
  // Flat index of the input entry this token (and, for a group, its whole
  // content) is a verbatim copy of. Lets the bridge splice the host's own
  // tree back, keeping spans that the host cannot rebuild.
  std::uint32_t origin = kNoOrigin;
  std::string_view text;              // Ident (with "r#" when raw), Literal

  bool is_ident() const { return kind == TokKind::Ident; }
  bool is_punct() const { return kind == TokKind::Punct; }
  bool is_literal() const { return kind == TokKind::Literal; }
  bool is_group() const { return kind == TokKind::Group; }
  ZV_ALWAYS_INLINE bool is_ident(std::string_view t) const { return kind == TokKind::Ident && same_text(text, t); }
  bool is_punct(char c) const { return kind == TokKind::Punct && ch == c; }
  bool is_group(Delim d) const { return kind == TokKind::Group && delim == d; }
  // Index just past this tree, given its own index.
  std::uint32_t next(std::uint32_t self) const {
    return self + 1 + (kind == TokKind::Group ? len : 0);
  }
};

using TokenVec = std::vector<Token>;
using TokenSpan = std::span<const Token>;

// Index of the last top-level tree in `toks`; toks must not be empty.
std::uint32_t last_tree(TokenSpan toks);

// Copies toks into out verbatim, fixing nothing: group lengths are relative,
// so a range of whole trees stays valid anywhere.
void append_tokens(TokenVec& out, TokenSpan toks);

}  // namespace zv
