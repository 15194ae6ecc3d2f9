// The per-case pieces of a select expansion and its private result enum.
#pragma once

#include <cstdint>
#include <vector>

#include "core/token.h"
#include "select/grammar.h"
#include "syntax/ast.h"

namespace zv {
class Arena;
class Builder;
}

namespace zv::select {

struct ResultEnum {
  ResultEnum() = default;
  // `item` points into `tokens`, which a move keeps and a copy would not.
  ResultEnum(ResultEnum&&) = default;
  ResultEnum(const ResultEnum&) = delete;
  // `_0`, `_1`, … one identifier token per normal case, in case order.
  TokenVec variant_idents;
  // The declaration as built; `item` was parsed from it.
  TokenVec tokens;
  const syntax::EnumItem* item = nullptr;
};

// `enum name<_0, …,> { _0(_0), …, Complete }`, parsed back as an enum item.
ResultEnum declare_result_enum(const Token& name, std::uint32_t count, bool has_complete, SpanId span,
                               Arena& arena);

// The declaration as the syntax printer writes it: no `<>` when there is no
// parameter.
TokenVec print_result_enum(const ResultEnum& e);

// Each piece is written by `b` where the expansion needs it, so the
// expansion is written in one pass.

// The statements that hold each future, in case order. Returns, per case,
// the path by which its poll closure reaches the future; the paths point
// into the stream the expressions were parsed from or into
// `variant_idents`.
std::vector<TokenSpan> bind_futures(const std::vector<const syntax::Expr*>& future_exprs,
                                    const TokenVec& variant_idents, Builder& b);

// One poll closure per case, in case order.
void make_poll_closures(const std::vector<TokenSpan>& names, const TokenVec& variant_idents,
                        const Token& enum_name, Builder& b);

// `enum_name::_i(pat) => body,` per case.
void make_result_arms(const Select& sel, const TokenVec& variant_idents, const Token& enum_name, Builder& b);

// `enum_name::Complete => { body },`
void make_complete_arm(const syntax::Expr& body, const Token& enum_name, Builder& b);

}  // namespace zv::select
