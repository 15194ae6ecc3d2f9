#include "core/builder.h"
#include "core/expansions.h"
#include "join/join.h"

namespace zv::join {

TokenVec join(TokenSpan input, Arena& arena) {
  return expand_bound(input, arena, [](Builder& b, const TokenVec& idents) {
    b.q("__zorvane_crate::future::poll_fn(move |__cx: &mut __zorvane_crate::task::Context<'_>| {"
        " let mut __all_done = true;"_q);
    // `&=` evaluates its right side whatever the flag holds, so a pending
    // future never keeps a later one from being polled.
    for (const Token& id : idents) {
      b.q("__all_done &= __zorvane_crate::future::Future::poll("_q).append(TokenSpan(&id, 1));
      b.q(".as_mut(), __cx).is_ready();"_q);
    }
    b.q("if __all_done { __zorvane_crate::task::Poll::Ready(("_q);
    for (const Token& id : idents) b.append(TokenSpan(&id, 1)).q(".as_mut().take_output().unwrap(),"_q);
    b.q(")) } else { __zorvane_crate::task::Poll::Pending } }).await"_q);
  });
}

}  // namespace zv::join
