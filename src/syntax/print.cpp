#include "syntax/print.h"

#include "core/builder.h"

namespace zv::syntax {

void print(TokenSpan toks, Range r, TokenVec& out) { append_tokens(out, slice(toks, r)); }

void print(TokenSpan toks, Range r, ParenFragments paren, Builder& b) {
  if (!paren.marks) {
    b.append(slice(toks, r));
    return;
  }
  std::uint32_t copied = r.begin;  // trees before this one are written
  for (std::uint32_t i = r.begin; i < r.end; i = toks[i].next(i)) {
    const Token& t = toks[i];
    if (!paren.any(i)) continue;
    if (paren.has(i)) {
      b.append(slice(toks, {copied, i}));
      b.open(Delim::Paren, t.span);
      // Its content is a new top level: fragments inside it count too.
      print(toks, {i + 1, t.next(i)}, paren, b);
      b.close();
    } else {
      b.append(slice(toks, {copied, t.next(i)}));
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
