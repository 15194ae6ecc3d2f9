// Printing parsed syntax back to tokens: copying the token ranges that the
// nodes keep, with their own spans.
#pragma once

#include "core/token.h"
#include "syntax/ast.h"

namespace zv::syntax {

// Appends the trees of `r` (a range of whole trees of `toks`) to out.
void print(TokenSpan toks, Range r, TokenVec& out);

// Appends an enum item as written, except that an empty `<>` is left out.
void print_enum_item(TokenSpan toks, const EnumItem& item, TokenVec& out);

}  // namespace zv::syntax
