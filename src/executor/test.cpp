// #[zorvane_test::test]: turns an `async fn` into a plain test function whose
// body runs to completion under the test-support crate's `block_on`.
#include "core/arena.h"
#include "core/builder.h"
#include "core/error.h"
#include "core/expansions.h"
#include "syntax/parser.h"
#include "syntax/print.h"

namespace zv::executor {
namespace {

TokenVec error_only(const Error& err, Arena& arena) {
  TokenVec out;
  append_compile_error(err, out, arena);
  return out;
}

// Spans for the generated call: the first and last tree of the last
// statement, so that type errors about the body's value point at it.
struct CallSpans {
  SpanId start = kCallSite;
  SpanId end = kCallSite;
};

CallSpans call_spans(const syntax::FnItem& fn) {
  if (fn.last_stmt.empty()) return {};
  TokenSpan stmt = fn.last_stmt.tokens();
  return {stmt[0].span, stmt[last_tree(stmt)].span};
}

}  // namespace

TokenVec test(TokenSpan args, TokenSpan item, Arena& arena) {
  if (!args.empty()) return error_only(Error::over(args, "invalid argument"), arena);

  const syntax::FnItem* fn = nullptr;
  std::optional<Error> err = syntax::parse_top_level(item, arena, [&](syntax::Parser& p) {
    fn = p.parse_fn_item();
    return fn != nullptr;
  });
  if (err) return error_only(*err, arena);
  if (fn->async_kw.empty()) {
    return error_only(Error::at(fn->fn_kw.tokens()[0].span, "Only async functions are supported"), arena);
  }

  CallSpans spans = call_spans(*fn);
  const Token& body = fn->body.tokens()[0];

  // The item less `async`, plus the attribute and the call around the body.
  return build(arena, [&](Builder& b) {
    b.q("#[::core::prelude::v1::test]"_q);
    b.append(fn->outer_attrs.tokens());
    b.append(fn->vis.tokens());
    b.append(fn->sig.before(fn->async_kw).tokens());
    b.append(fn->sig.after(fn->async_kw).tokens());

    b.open_like(body);
    b.append(fn->inner_attrs.tokens());
    b.set_span(spans.start).q("::zorvane_test::__private"_q);
    b.set_span(spans.end).q("::block_on(async"_q);
    if (fn->inner_attrs.empty()) {
      // The body as written, braces included: a verbatim copy keeps its spans.
      b.append(fn->body.tokens());
    } else {
      b.open_like(body);
      syntax::print(fn->stmts, b);
      b.close();
    }
    b.q(")"_q);
    b.close();
  });
}

}  // namespace zv::executor
