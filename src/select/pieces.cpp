/*
 * Writes the pieces of a select expansion, tied together by index: case i uses variant_idents[i]
 * as type parameter, as enum variant and as the local name of its poll closure. The enum comes
 * first because the other pieces borrow its identifiers. Binding the futures then returns the
 * names that the closures poll, and the arms unwrap the variant that a closure wrapped around the
 * output.
 */
#include "select/pieces.h"

#include "core/arena.h"
#include "core/builder.h"
#include "core/check.h"
#include "syntax/parser.h"
#include "syntax/print.h"

namespace zv::select {

namespace {

TokenSpan one(const Token& t) { return TokenSpan(&t, 1); }

// Only a plain identifier can be re-bound by `let mut $name` in the poll
// closure; every other path is moved into a local like any expression. A
// fragment holding one (`$f:expr` given `f`) is that identifier.
const Token* borrowed_in_place(const syntax::Expr& e) {
  if (!e.is_single_ident) return nullptr;
  const TokenSpan input = e.range.stream->tokens;
  const Token& ident = input[syntax::look_through(input, e.range.begin)];
  // `self` is a single identifier too, but `let mut self` is not a valid statement, so path
  // keywords are moved into a local.
  return syntax::is_path_keyword(ident) ? nullptr : &ident;
}

}  // namespace

ResultEnum declare_result_enum(const Token& name, std::uint32_t count, bool has_complete, SpanId span,
                               Arena& arena) {
  ResultEnum e;
  {
    Builder v(e.variant_idents, arena, span);
    for (std::uint32_t i = 0; i < count; ++i) v.numbered_ident("_", i);
  }

  Builder b(e.tokens, arena, kCallSite);
  b.q("enum"_q).append(one(name)).q("<"_q);
  for (const Token& v : e.variant_idents) b.append(one(v)).q(","_q);
  b.q(">"_q).open(Delim::Brace);
  for (const Token& v : e.variant_idents) b.append(one(v)).open(Delim::Paren).append(one(v)).close().q(","_q);
  if (has_complete) b.q("Complete"_q);
  b.close();
  b.check_closed();

  // The item refers to entries of e.tokens, so nothing may be added to that vector from here on.
  syntax::Parser p(e.tokens, arena);
  e.item = p.parse_enum_item();
  // The tokens are our own; failing to read them back is a bug, not input.
  internal_check(e.item && p.at_end(), "select: generated result enum does not parse");
  return e;
}

TokenVec print_result_enum(const ResultEnum& e) {
  TokenVec out;
  syntax::print_enum_item(*e.item, out);
  return out;
}

std::vector<TokenSpan> bind_futures(const std::vector<const syntax::Expr*>& future_exprs,
                                    const TokenVec& variant_idents, Builder& b) {
  std::vector<TokenSpan> names;
  names.reserve(future_exprs.size());
  for (std::size_t i = 0; i < future_exprs.size(); ++i) {
    const syntax::Expr& e = *future_exprs[i];
    if (const Token* ident = borrowed_in_place(e)) {
      TokenSpan name = one(*ident);
      // The future stays in the caller's variable and is only borrowed, so it can be used again
      // after the select. The unpin check is needed because that variable remains movable.
      b.q("__zorvane_crate::async_await::assert_fused_future"_q).open(Delim::Paren).q("&"_q).append(name).close().q(";"_q);
      b.q("__zorvane_crate::async_await::assert_unpin"_q).open(Delim::Paren).q("&"_q).append(name).close().q(";"_q);
      names.push_back(name);
    } else {
      b.q("let mut"_q).append(one(variant_idents[i])).q("="_q);
      syntax::print_expr(e, b);
      b.q(";"_q);
      names.push_back(one(variant_idents[i]));
    }
  }
  return names;
}

void make_poll_closures(const std::vector<TokenSpan>& names, const TokenVec& variant_idents,
                        const Token& enum_name, Builder& b) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    TokenSpan name = names[i];
    TokenSpan variant = one(variant_idents[i]);
    // A `let` name takes effect after its initializer, so when name and variant are both `_0`, the
    // closure still captures the future and not itself.
    b.q("let mut"_q).append(variant).q("= |__cx: &mut __zorvane_crate::task::Context<'_>|"_q).open(Delim::Brace);
    b.q("let mut"_q).append(name).q("= unsafe { __zorvane_crate::Pin::new_unchecked(&mut"_q).append(name).q(") };"_q);
    // A terminated future answers None instead of being polled again, which lets the caller tell
    // it from a pending one.
    b.q("if __zorvane_crate::future::FusedFuture::is_terminated(&"_q).append(name).q(") {"_q);
    b.q("__zorvane_crate::None"_q);
    b.q("} else {"_q);
    b.q("__zorvane_crate::Some(__zorvane_crate::future::FutureExt::poll_unpin(&mut"_q).append(name);
    b.q(", __cx,).map("_q).append(one(enum_name)).q("::"_q).append(variant).q("))"_q);
    b.q("}"_q);
    b.close().q(";"_q);
    // Each closure has a type of its own; rebinding it as `&mut dyn FnMut` gives them one common
    // type, so they fit in one array.
    b.q("let"_q).append(variant);
    b.q(": &mut dyn FnMut(&mut __zorvane_crate::task::Context<'_>) -> "
        "__zorvane_crate::Option<__zorvane_crate::task::Poll<_>> = &mut"_q)
        .append(variant)
        .q(";"_q);
  }
}

void make_result_arms(const Select& sel, const TokenVec& variant_idents, const Token& enum_name, Builder& b) {
  for (std::size_t i = 0; i < sel.handlers.size(); ++i) {
    auto [pat, body] = sel.handlers[i];
    b.append(one(enum_name)).q("::"_q).append(one(variant_idents[i]));
    b.open(Delim::Paren);
    // The pattern has to be irrefutable, since no other arm takes the values it would leave out.
    syntax::print_pat(*pat, b);
    b.close();
    b.q("=>"_q);
    syntax::print_expr(*body, b);
    b.q(","_q);
  }
}

// Needs an enum declared with has_complete; otherwise the arm names a variant that does not exist.
void make_complete_arm(const syntax::Expr& body, const Token& enum_name, Builder& b) {
  b.append(one(enum_name)).q(":: Complete =>"_q).open(Delim::Brace);
  syntax::print_expr(body, b);
  b.close();
  b.q(","_q);
}

}  // namespace zv::select
