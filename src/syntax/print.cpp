#include "syntax/print.h"

#include "core/builder.h"
#include "core/check.h"

namespace zv::syntax {

void print(Range r, TokenVec& out) { append_tokens(out, r.tokens()); }

namespace {

// The fragment that ends the type of the cast whose first token is `i`.
std::uint32_t cast_end(TokenSpan toks, std::uint32_t i, std::uint32_t end, ParenFragments paren) {
  for (; i < end; i = toks[i].next(i))
    if (paren.ends_cast(i)) return i;
  return kNone;
}

}  // namespace

void print(Range r, Builder& b) {
  const ParenFragments paren = r.stream ? r.stream->paren_fragments : ParenFragments{};
  if (!paren.marks) {
    b.append(r.tokens());
    return;
  }
  const TokenSpan toks = r.stream->tokens;
  auto trees = [&](std::uint32_t begin, std::uint32_t end) { return Range{r.stream, begin, end}.tokens(); };
  std::uint32_t copied = r.begin;  // trees before this one are written
  std::uint32_t open_cast_end = kNone;
  for (std::uint32_t i = r.begin; i < r.end; i = toks[i].next(i)) {
    const Token& t = toks[i];
    if (!paren.any(i)) continue;
    b.append(trees(copied, i));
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
      print(Range{r.stream, i + 1, t.next(i)}, b);
      b.close();
    } else {
      b.append(trees(i, t.next(i)));
    }
    if (i == open_cast_end) {
      b.close();
      open_cast_end = kNone;
    }
    if (paren.ends_stmt(i)) b.punct(';', Spacing::Alone, t.span);
    copied = t.next(i);
  }
  b.append(trees(copied, r.end));
}

void print_expr(const Expr& e, Builder& b) { print(e.range, b); }

void print_pat(const Pat& p, Builder& b) { print(p.range, b); }

void print_enum_item(const EnumItem& item, TokenVec& out) {
  print(item.outer_attrs, out);
  print(item.vis, out);
  print(item.head, out);
  // `<` `>` and nothing else: two flat entries.
  if (item.generics.size() != 2) print(item.generics, out);
  print(item.where_clause, out);
  print(item.body, out);
}

}  // namespace zv::syntax
