#include <utility>

#include "core/arena.h"
#include "core/builder.h"
#include "core/error.h"
#include "core/expansions.h"
#include "join/join.h"

namespace zv::join {

TokenVec join(TokenSpan input, Arena& arena) {
  ParsedJoin parsed = parse_join(input, arena);
  if (parsed.error) {
    TokenVec out;
    append_compile_error(*parsed.error, out, arena);
    return out;
  }
  BoundFutures futs = bind_futures(input, std::move(parsed.join.future_exprs), kCallSite, arena);

  return build(arena, [&](Builder& b) {
    b.open(Delim::Brace);
    for (const TokenVec& s : futs.bindings) b.append(s);
    b.q("__zorvane_crate::future::poll_fn(move |__cx: &mut __zorvane_crate::task::Context<'_>| {"
        " let mut __all_done = true;");
    // `&=` evaluates its right side whatever the flag holds, so a pending
    // future never keeps a later one from being polled.
    for (std::size_t i = 0; i < futs.idents.size(); ++i) {
      b.q("__all_done &= __zorvane_crate::future::Future::poll(").append(TokenSpan(&futs.idents[i], 1));
      b.q(".as_mut(), __cx).is_ready();");
    }
    b.q("if __all_done { __zorvane_crate::task::Poll::Ready((");
    for (std::size_t i = 0; i < futs.idents.size(); ++i)
      b.append(TokenSpan(&futs.idents[i], 1)).q(".as_mut().take_output().unwrap(),");
    b.q(")) } else { __zorvane_crate::task::Poll::Pending } }).await");
    b.close();
  });
}

}  // namespace zv::join
