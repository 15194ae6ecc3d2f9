// The input grammar of join!, try_join! and stream_select!: zero or more
// expressions, each but the last followed by `,`, with an optional `,` after
// the last.
#pragma once

#include <vector>

#include "syntax/ast.h"

namespace zv::syntax {

class Parser;

// Reads the list to the end of the parser's scope, appending each
// expression to `out` in input order. False once the parser has failed.
bool parse_expr_list(Parser& p, std::vector<const Expr*>& out);

}  // namespace zv::syntax
