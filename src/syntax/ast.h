// Parsed syntax. A node keeps the token range it came from, tied to the
// stream that the range indexes, so printing it back is copying those
// tokens with their own spans; the few facts that the macros ask about are
// fields.
#pragma once

#include <cstdint>

#include "core/check.h"
#include "core/token.h"

namespace zv::syntax {

inline constexpr std::uint32_t kNone = 0xffffffffu;

// The invisible groups (`macro_rules!` fragments) of more than one tree that
// rustc would read apart if it lost their grouping: one read as an operand,
// a whole arm body or statement that starts with a block-like expression,
// a head holding a struct literal, a type or pattern that a prefix would
// split (`&⟦dyn A + B⟧`, `&⟦mut v⟧`). rustc does forget the grouping of a
// group that comes back among tokens a macro built (`x * ⟦1 + 2⟧` reads as
// `x * 1 + 2`), so the printer parenthesizes these; and the statement
// fragments that would run into what follows them, which it ends with `;`;
// and the casts to a fragment that a `<` would give generic arguments
// (`x as ⟦u32⟧ < 5`), which it writes in parentheses: `(x as ⟦u32⟧) < 5`.
struct ParenFragments {
  static constexpr std::uint8_t kEndsStmt = 0x80;
  static constexpr std::uint8_t kOpensCast = 0x40;  // the first token of such a cast
  static constexpr std::uint8_t kEndsCast = 0x20;   // the fragment that ends its type
  static constexpr std::uint8_t kNotParenthesized = kEndsStmt | kOpensCast | kEndsCast;
  const std::uint8_t* marks = nullptr;  // one per flat token; null if none was met
  bool has(std::uint32_t index) const { return marks && (marks[index] & ~kNotParenthesized); }
  bool ends_stmt(std::uint32_t index) const { return marks && (marks[index] & kEndsStmt); }
  bool opens_cast(std::uint32_t index) const { return marks && (marks[index] & kOpensCast); }
  bool ends_cast(std::uint32_t index) const { return marks && (marks[index] & kEndsCast); }
  bool any(std::uint32_t index) const { return marks && marks[index]; }
};

// The stream that one parse read, and the marks it made on the stream's
// fragments. One per parser, in the call's arena; every range of the parse
// points at it, so a range prints the tokens it indexes and no others.
struct ParsedStream {
  TokenSpan tokens;
  ParenFragments paren_fragments;
};

// Trees [begin, end) of the stream a parse read.
struct Range {
  const ParsedStream* stream = nullptr;  // null only for a range never set
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  bool empty() const { return begin == end; }
  std::uint32_t size() const { return end - begin; }
  TokenSpan tokens() const { return stream ? stream->tokens.subspan(begin, size()) : TokenSpan(); }
  // The trees of this range before `inner`, and after it; `inner` is a
  // range of the same stream inside this one.
  Range before(const Range& inner) const { return {stream, begin, inside(inner).begin}; }
  Range after(const Range& inner) const { return {stream, inside(inner).end, end}; }

 private:
  const Range& inside(const Range& inner) const {
    internal_check(inner.stream == stream && begin <= inner.begin && inner.end <= end,
                   "syntax: a range split by one of another stream or place");
    return inner;
  }
};

// The tree that tree i stands for: an invisible group (a `macro_rules!`
// fragment) holding exactly one tree stands for that tree, also nested.
inline std::uint32_t look_through(TokenSpan toks, std::uint32_t i) {
  while (toks[i].is_group(Delim::None) && toks[i].len > 0 && toks[i + 1].next(i + 1) == i + 1 + toks[i].len)
    ++i;
  return i;
}

struct Expr {
  Range range;
  // A path of exactly one identifier segment with no attribute, no leading
  // `::`, no generic arguments: `fut`.
  bool is_single_ident = false;
  // A brace-delimited block expression, also with outer attributes or a
  // label; not `unsafe`/`async`/`const` blocks nor `if`/`match`/loops.
  bool is_block = false;
};

struct Pat {
  Range range;
};

struct FnItem {
  Range outer_attrs;  // every outer attribute, in source order
  Range vis;          // empty when private
  Range sig;          // qualifiers through the where clause
  Range async_kw;     // the `async` qualifier inside sig; empty when there is none
  Range fn_kw;        // the `fn` keyword
  Range body;         // the body's brace group
  Range inner_attrs;  // at the top of the body
  Range stmts;        // every statement after the inner attributes
  Range last_stmt;    // empty when the body has no statement
};

struct EnumItem {
  Range outer_attrs;
  Range vis;
  Range head;          // `enum` and the name
  Range generics;      // `<…>` with its angle brackets; may be empty
  Range where_clause;  // may be empty
  Range body;          // the brace group of the variants
};

}  // namespace zv::syntax
