// The case list shared by select! and select_biased!.
#pragma once

#include <utility>
#include <vector>

#include "syntax/ast.h"
#include "syntax/parser.h"

namespace zv::select {

struct Select {
  const syntax::Expr* complete_body = nullptr;  // absent: nullptr
  const syntax::Expr* default_body = nullptr;
  // Normal cases only, in input order; entry i of both belongs to case i.
  std::vector<const syntax::Expr*> future_exprs;
  std::vector<std::pair<const syntax::Pat*, const syntax::Expr*>> handlers;
};

// The head of the case being read, consumed when the case is stored. A
// tag rather than a variant: <variant> is a large header to parse in every
// build of the crate.
struct CaseHead {
  enum Kind { complete, default_, branch } kind = branch;
  const syntax::Pat* pattern = nullptr;  // branch only
  const syntax::Expr* future = nullptr;  // branch only
};

// Reads cases until the input is empty. False once the parser has failed.
bool parse_select(syntax::Parser& p, Select& out);

}  // namespace zv::select
