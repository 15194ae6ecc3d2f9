#include <utility>

#include "core/arena.h"
#include "core/builder.h"
#include "core/error.h"
#include "core/expansions.h"
#include "join/join.h"

namespace zv::join {

TokenVec join(TokenSpan input, Arena& arena) {
  TokenVec out;
  ParsedJoin parsed = parse_join(input, arena);
  if (parsed.error) {
    append_compile_error(*parsed.error, out, arena);
    return out;
  }
  const std::size_t n = parsed.join.future_exprs.size();
  BoundFutures futs = bind_futures(input, std::move(parsed.join.future_exprs), kCallSite, arena);

  // 65 tokens per future around its expression, 63 for the frame: one
  // allocation for the whole expansion.
  out.reserve(input.size() + 65 * n + 63);
  Builder b(out, arena);
  b.open(Delim::Brace);
  for (const TokenVec& s : futs.bindings) b.append(s);
  b.q("__zorvane_crate::future::poll_fn(move |__cx: &mut __zorvane_crate::task::Context<'_>| {");
  b.q("let mut __all_done = true;");
  // `&=` evaluates its right side whatever the flag holds, so a pending
  // future never keeps a later one from being polled.
  for (std::size_t i = 0; i < futs.idents.size(); ++i) {
    b.q("__all_done &= __zorvane_crate::future::Future::poll(").append(TokenSpan(&futs.idents[i], 1));
    b.q(".as_mut(), __cx).is_ready();");
  }
  b.q("if __all_done {");
  b.q("__zorvane_crate::task::Poll::Ready((");
  for (std::size_t i = 0; i < futs.idents.size(); ++i)
    b.append(TokenSpan(&futs.idents[i], 1)).q(".as_mut().take_output().unwrap(),");
  b.q("))");
  b.q("} else {");
  b.q("__zorvane_crate::task::Poll::Pending");
  b.q("}");
  b.q("}).await");
  b.close();
  return out;
}

}  // namespace zv::join
