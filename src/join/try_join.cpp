/*
 * Builds a `poll_fn` closure that polls the bound futures in input order, returns at the first
 * error it finds, and yields `Ok` of a tuple once none is pending. Futures after a failing one are
 * not polled in that pass.
 */
#include "core/builder.h"
#include "core/expansions.h"
#include "join/join.h"

namespace zv::join {

namespace {

// Polls one future; on an error output, ends the whole call with it.
void check(Builder& b, TokenSpan ident) {
  b.q("if __zorvane_crate::future::Future::poll("_q).append(ident).q(".as_mut(), __cx).is_pending() {"_q);
  b.q("__all_done = false;"_q);
  // Reached only when the poll was ready, so an output is there to inspect.
  b.q("} else if"_q).append(ident).q(".as_mut().output_mut().unwrap().is_err() {"_q);
  b.q("#[allow(unreachable_code)]"_q);
  b.q("return __zorvane_crate::task::Poll::Ready(__zorvane_crate::Err("_q).append(ident);
  b.q(".as_mut().take_output().unwrap().err().unwrap()));"_q);
  b.q("}"_q);
}

}  // namespace

TokenVec try_join(TokenSpan input, Arena& arena) {
  return expand_bound(input, arena, [](Builder& b, const TokenVec& idents) {
    b.q("#[allow(clippy::diverging_sub_expression)]"
        " __zorvane_crate::future::poll_fn(move |__cx: &mut __zorvane_crate::task::Context<'_>| {"
        " let mut __all_done = true;"_q);
    for (const Token& id : idents) check(b, TokenSpan(&id, 1));
    b.q("if __all_done { __zorvane_crate::task::Poll::Ready(__zorvane_crate::Ok(("_q);
    // An error would have returned in `check`, so `ok()` finds a value here. The comma after each
    // value makes a single future yield the tuple `(v,)`.
    for (const Token& id : idents) {
      b.q("#[allow(unreachable_code)]"_q).append(TokenSpan(&id, 1));
      b.q(".as_mut().take_output().unwrap().ok().unwrap(),"_q);
    }
    b.q("))) } else { __zorvane_crate::task::Poll::Pending } }).await"_q);
  });
}

}  // namespace zv::join
