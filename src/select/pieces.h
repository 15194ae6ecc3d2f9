// The per-case pieces of a select expansion and its private result enum.
#pragma once

#include <cstdint>
#include <vector>

#include "core/token.h"
#include "select/grammar.h"
#include "syntax/ast.h"

namespace zv {
class Arena;
}

namespace zv::select {

struct ResultEnum {
  // `_0`, `_1`, … one identifier token per normal case, in case order.
  TokenVec variant_idents;
  // The declaration as built; `item` indexes into it.
  TokenVec tokens;
  const syntax::EnumItem* item = nullptr;
};

// `enum name<_0, …,> { _0(_0), …, Complete }`, parsed back as an enum item.
ResultEnum declare_result_enum(const Token& name, std::uint32_t count, bool has_complete, SpanId span,
                               Arena& arena);

// The declaration as the syntax printer writes it: no `<>` when there is no
// parameter.
void print_result_enum(const ResultEnum& e, TokenVec& out);

struct FutureBindings {
  std::vector<TokenVec> bindings;  // statements that hold future i
  std::vector<TokenSpan> names;    // the path by which poll closure i reaches it
};

// `input` is the stream the expressions were parsed from. The returned names
// point into `input` or into `variant_idents`.
FutureBindings bind_futures(TokenSpan input, const std::vector<const syntax::Expr*>& future_exprs,
                            const TokenVec& variant_idents, Arena& arena);

std::vector<TokenVec> make_poll_closures(const std::vector<TokenSpan>& names, const TokenVec& variant_idents,
                                         const Token& enum_name, Arena& arena);

// `enum_name::_i(pat) => body,` per case.
std::vector<TokenVec> make_result_arms(TokenSpan input, const Select& sel, const TokenVec& variant_idents,
                                       const Token& enum_name, Arena& arena);

// `enum_name::Complete => { body },`
TokenVec make_complete_arm(TokenSpan input, const syntax::Expr& body, const Token& enum_name, Arena& arena);

}  // namespace zv::select
