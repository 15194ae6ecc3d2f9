#include "syntax/print.h"

namespace zv::syntax {

void print(TokenSpan toks, Range r, TokenVec& out) { append_tokens(out, slice(toks, r)); }

void print(TokenSpan toks, Range r, ParenFragments paren, TokenVec& out) {
  if (!paren.marks) return print(toks, r, out);
  std::uint32_t copied = r.begin;  // trees before this one are written
  for (std::uint32_t i = r.begin; i < r.end; i = toks[i].next(i)) {
    const Token& t = toks[i];
    if (!paren.has(i)) continue;
    print(toks, {copied, i}, out);
    Token open = t;
    open.delim = Delim::Paren;
    open.span_open = open.span_close = t.span;
    open.origin = kNoOrigin;
    const std::size_t at = out.size();
    out.push_back(open);
    // Its content is a new top level: fragments inside it count too.
    print(toks, {i + 1, t.next(i)}, paren, out);
    out[at].len = static_cast<std::uint32_t>(out.size() - at - 1);
    copied = t.next(i);
  }
  print(toks, {copied, r.end}, out);
}

void print_expr(TokenSpan toks, const Expr& e, TokenVec& out) { print(toks, e.range, e.paren_fragments, out); }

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
