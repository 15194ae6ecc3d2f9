// Parsed syntax. A node keeps the token range it came from, so printing it
// back is copying those tokens with their own spans; the few facts that the
// macros ask about are fields.
#pragma once

#include <cstdint>

#include "core/token.h"

namespace zv::syntax {

inline constexpr std::uint32_t kNone = 0xffffffffu;

// Flat token indices [begin, end) in the stream that was parsed.
struct Range {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  bool empty() const { return begin == end; }
  std::uint32_t size() const { return end - begin; }
};

inline TokenSpan slice(TokenSpan toks, Range r) { return toks.subspan(r.begin, r.size()); }

// The tree that tree i stands for: an invisible group (a `macro_rules!`
// fragment) holding exactly one tree stands for that tree, also nested.
inline std::uint32_t look_through(TokenSpan toks, std::uint32_t i) {
  while (toks[i].is_group(Delim::None) && toks[i].len > 0 && toks[i + 1].next(i + 1) == i + 1 + toks[i].len)
    ++i;
  return i;
}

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

struct Expr {
  Range range;
  // A path of exactly one identifier segment with no attribute, no leading
  // `::`, no generic arguments: `fut`.
  bool is_single_ident = false;
  // A brace-delimited block expression, also with outer attributes or a
  // label; not `unsafe`/`async`/`const` blocks nor `if`/`match`/loops.
  bool is_block = false;
  ParenFragments paren_fragments;
};

struct Pat {
  Range range;
  ParenFragments paren_fragments;
};

struct FnItem {
  Range outer_attrs;                  // every outer attribute, in source order
  Range vis;                          // empty when private
  Range sig;                          // qualifiers through the where clause
  std::uint32_t async_index = kNone;  // the `async` qualifier inside sig, if any
  std::uint32_t fn_index = kNone;     // the `fn` keyword
  std::uint32_t body = kNone;         // the body's brace group
  Range inner_attrs;                  // at the top of the body
  Range stmts;                        // every statement after the inner attributes
  Range last_stmt;                    // empty when the body has no statement
  ParenFragments paren_fragments;
};

struct EnumItem {
  Range outer_attrs;
  Range vis;
  std::uint32_t enum_index = kNone;  // `enum`
  std::uint32_t name = kNone;
  Range generics;                     // `<…>` with its angle brackets; may be empty
  Range where_clause;                 // may be empty
  std::uint32_t body = kNone;         // the brace group of the variants
};

}  // namespace zv::syntax
