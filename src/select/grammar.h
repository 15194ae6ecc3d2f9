// The case list shared by select! and select_biased!.
#pragma once

#include <utility>
#include <variant>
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

// The head of the case being read, consumed when the case is stored.
struct CaseComplete {};
struct CaseDefault {};
struct CaseBranch {
  const syntax::Pat* pattern;
  const syntax::Expr* future;
};
using CaseKind = std::variant<CaseComplete, CaseDefault, CaseBranch>;

// Reads cases until the input is empty. False once the parser has failed.
bool parse_select(syntax::Parser& p, Select& out);

}  // namespace zv::select
