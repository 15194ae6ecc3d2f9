#include "syntax/print.h"

#include "core/builder.h"
#include "core/check.h"

namespace zv::syntax {

void print(TokenSpan toks, Range r, TokenVec& out) { append_tokens(out, slice(toks, r)); }

namespace {

// The fragment that ends the type of the cast whose first token is `i`.
std::uint32_t cast_end(TokenSpan toks, std::uint32_t i, std::uint32_t end, ParenFragments paren) {
  for (; i < end; i = toks[i].next(i))
    if (paren.ends_cast(i)) return i;
  return kNone;
}

}  // namespace

void print(TokenSpan toks, Range r, ParenFragments paren, Builder& b) {
  if (!paren.marks) {
    b.append(slice(toks, r));
    return;
  }
  std::uint32_t copied = r.begin;  // trees before this one are written
  std::uint32_t open_cast_end = kNone;
  for (std::uint32_t i = r.begin; i < r.end; i = toks[i].next(i)) {
    const Token& t = toks[i];
    if (!paren.any(i)) continue;
    b.append(slice(toks, {copied, i}));
    if (paren.opens_cast(i)) {
      // Casts in parentheses follow one another, never nest: `<` ends one.
      internal_check(open_cast_end == kNone, "print: a cast opens inside another");
      open_cast_end = cast_end(toks, i, r.end, paren);
      internal_check(open_cast_end != kNone, "print: a cast to parenthesize has no end");
      b.open(Delim::Paren, toks[open_cast_end].span);
    }
    if (paren.has(i)) {
      b.open(Delim::Paren, t.span);
      // Its content is a new top level: fragments inside it count too.
      print(toks, {i + 1, t.next(i)}, paren, b);
      b.close();
    } else {
      b.append(slice(toks, {i, t.next(i)}));
    }
    if (i == open_cast_end) {
      b.close();
      open_cast_end = kNone;
    }
    if (paren.ends_stmt(i)) b.punct(';', Spacing::Alone, t.span);
    copied = t.next(i);
  }
  b.append(slice(toks, {copied, r.end}));
}

void print_expr(TokenSpan toks, const Expr& e, Builder& b) { print(toks, e.range, e.paren_fragments, b); }

void print_pat(TokenSpan toks, const Pat& p, Builder& b) { print(toks, p.range, p.paren_fragments, b); }

void print_enum_item(TokenSpan toks, const EnumItem& item, TokenVec& out) {
  print(toks, item.outer_attrs, out);
  print(toks, item.vis, out);
  // `enum` and the name.
  print(toks, {item.enum_index, item.name + 1}, out);
  // `<` `>` and nothing else: two flat entries.
  if (item.generics.size() != 2) print(toks, item.generics, out);
  print(toks, item.where_clause, out);
  print(toks, {item.body, toks[item.body].next(item.body)}, out);
}

}  // namespace zv::syntax
