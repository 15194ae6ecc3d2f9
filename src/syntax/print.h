// Printing parsed syntax back to tokens: copying the token ranges that the
// nodes keep, with their own spans, from the stream each range indexes.
#pragma once

#include "core/token.h"
#include "syntax/ast.h"

namespace zv {
class Builder;
}

namespace zv::syntax {

// Appends the trees of `r` to out.
void print(Range r, TokenVec& out);

// Appends the trees of `r` through a builder; each invisible group among
// them that its parse marked (ParenFragments) is written as a parenthesized
// group with the group's span, so that it keeps its grouping among tokens
// the macro built, and a statement fragment that more follows gets its `;`.
void print(Range r, Builder& b);

// An expression or pattern as written, keeping the grouping of its fragments.
void print_expr(const Expr& e, Builder& b);
void print_pat(const Pat& p, Builder& b);

// Appends an enum item as written, except that an empty `<>` is left out.
void print_enum_item(const EnumItem& item, TokenVec& out);

}  // namespace zv::syntax
