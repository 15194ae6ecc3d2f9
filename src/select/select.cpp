/*
 * Expands both select macros into one block expression. The cases are parsed into a Select, then
 * laid out as the result enum, an inner block that polls the futures, and a match that runs the
 * chosen handler. The inner block ends before the match starts, so its locals, including moved
 * futures and borrows of the caller's, are gone when a handler runs.
 */
#include "core/arena.h"
#include "core/builder.h"
#include "core/error.h"
#include "core/expansions.h"
#include "select/grammar.h"
#include "select/pieces.h"
#include "select/select.h"
#include "syntax/parser.h"
#include "syntax/print.h"

namespace zv::select {

namespace {

// The source text of the exhausted-select message: 104 characters, with a
// line continuation, exactly as lexing it would give the literal.
constexpr std::string_view kPanicMessage =
    "\"all futures in select! were completed, \\\n"
    "                    but no `complete =>` handler was provided\"";
static_assert(kPanicMessage.size() == 104);

TokenVec lay_out(const Select& sel, bool random, Arena& arena) {
  TokenVec name_tok;
  Builder(name_tok, arena).ident("__PrivResult");
  const Token& name = name_tok[0];
  const std::uint32_t n = static_cast<std::uint32_t>(sel.future_exprs.size());

  ResultEnum result_enum = declare_result_enum(name, n, sel.complete_body != nullptr, kCallSite, arena);
  const TokenVec& variants = result_enum.variant_idents;
  const TokenVec printed_enum = print_result_enum(result_enum);

  return build(arena, [&](Builder& b) {
    b.open(Delim::Brace);
    b.append(printed_enum);
    b.q("let __select_result ="_q).open(Delim::Brace);
    const std::vector<TokenSpan> names = bind_futures(sel.future_exprs, variants, b);
    b.q("let mut __poll_fn = |__cx: &mut __zorvane_crate::task::Context<'_>|"_q).open(Delim::Brace);
    b.q("let mut __any_polled = false;"_q);
    make_poll_closures(names, variants, name, b);
    b.q("let mut __select_arr ="_q).open(Delim::Bracket);
    for (std::uint32_t i = 0; i < n; ++i) {
      if (i) b.q(","_q);
      b.append(TokenSpan(&variants[i], 1));
    }
    b.close().q(";"_q);
    // Without the shuffle, polling follows case order, so the earliest ready case wins.
    if (random) b.q("__zorvane_crate::async_await::shuffle(&mut __select_arr);"_q);
    b.q("for poller in &mut __select_arr {"_q);
    // The annotation supplies the element type, which could not be inferred from an array that is
    // empty for want of normal cases.
    b.q("let poller: &mut &mut dyn FnMut(&mut __zorvane_crate::task::Context<'_>) -> "
        "__zorvane_crate::Option<__zorvane_crate::task::Poll<_>> = poller;"_q);
    b.q("match poller(__cx) {"_q);
    b.q("__zorvane_crate::Some(x @ __zorvane_crate::task::Poll::Ready(_)) => return x,"_q);
    b.q("__zorvane_crate::Some(__zorvane_crate::task::Poll::Pending) => { __any_polled = true; }"_q);
    b.q("__zorvane_crate::None => {}"_q);
    b.q("}"_q);
    b.q("}"_q);
    // A ready future has already returned from the loop, so a flag still false means that all
    // futures were terminated or that there were none.
    b.q("if !__any_polled {"_q);
    if (sel.complete_body) {
      b.q("__zorvane_crate::task::Poll::Ready("_q).append(TokenSpan(&name, 1)).q(":: Complete)"_q);
    } else {
      // This is reached with a default case too: default covers pending futures, not exhausted
      // ones.
      b.q("panic!("_q).literal(kPanicMessage).q(")"_q);
    }
    b.q("} else { __zorvane_crate::task::Poll::Pending }"_q);
    b.close().q(";"_q);
    if (sel.default_body) {
      // Polls once without awaiting, so the result is still a Poll. A no-op waker is enough
      // because nothing waits for a wake-up.
      b.q("__poll_fn(&mut __zorvane_crate::task::Context::from_waker(__zorvane_crate::task::noop_waker_ref()))"_q);
    } else {
      b.q("__zorvane_crate::future::poll_fn(__poll_fn).await"_q);
    }
    b.close().q(";"_q);

    b.q("match __select_result {"_q);
    // The arms go into an inner match on the value inside Ready, while Pending falls to the `_`
    // arm written after them.
    if (sel.default_body) b.q("__zorvane_crate::task::Poll::Ready(result) => match result {"_q);
    make_result_arms(sel, variants, name, b);
    if (sel.complete_body) make_complete_arm(*sel.complete_body, name, b);
    if (sel.default_body) {
      b.q("}, _ =>"_q);
      syntax::print_expr(*sel.default_body, b);
    }
    b.q("}"_q);
    b.close();
  });
}

}  // namespace

// The callback fills sel by reference; on failure the cases stored so far are dropped and the
// compile error is the whole expansion.
TokenVec select_inner(TokenSpan input, bool random, Arena& arena) {
  Select sel;
  std::optional<Error> err =
      syntax::parse_top_level(input, arena, [&](syntax::Parser& p) { return parse_select(p, sel); });
  if (err) {
    TokenVec out;
    append_compile_error(*err, out, arena);
    return out;
  }
  return lay_out(sel, random, arena);
}

TokenVec select(TokenSpan input, Arena& arena) { return select_inner(input, true, arena); }
TokenVec select_biased(TokenSpan input, Arena& arena) { return select_inner(input, false, arena); }

}  // namespace zv::select
