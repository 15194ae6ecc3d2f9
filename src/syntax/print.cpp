#include "syntax/print.h"

namespace zv::syntax {

void print(TokenSpan toks, Range r, TokenVec& out) { append_tokens(out, slice(toks, r)); }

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
