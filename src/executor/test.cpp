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

CallSpans call_spans(TokenSpan item, const syntax::FnItem& fn) {
  if (fn.last_stmt.empty()) return {};
  TokenSpan stmt = syntax::slice(item, fn.last_stmt);
  return {stmt[0].span, stmt[last_tree(stmt)].span};
}

// A brace group with `group`'s own spans, left open.
void open_like(Builder& b, const Token& group) {
  std::size_t at = b.out().size();
  b.open(Delim::Brace, group.span);
  b.out()[at].span_open = group.span_open;
  b.out()[at].span_close = group.span_close;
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
  if (fn->async_index == syntax::kNone) {
    return error_only(Error::at(item[fn->fn_index].span, "Only async functions are supported"), arena);
  }

  CallSpans spans = call_spans(item, *fn);
  const Token& body = item[fn->body];

  TokenVec out;
  // The item less `async`, plus the attribute and the call around the body.
  out.reserve(item.size() + 24);
  Builder b(out, arena);
  b.q("#[::core::prelude::v1::test]");
  b.append(syntax::slice(item, fn->outer_attrs));
  b.append(syntax::slice(item, fn->vis));
  b.append(item.subspan(fn->sig.begin, fn->async_index - fn->sig.begin));
  b.append(item.subspan(fn->async_index + 1, fn->sig.end - fn->async_index - 1));

  open_like(b, body);
  b.append(syntax::slice(item, fn->inner_attrs));
  b.set_span(spans.start).q("::zorvane_test::__private");
  b.set_span(spans.end).q("::block_on(async");
  if (fn->inner_attrs.empty()) {
    // The body as written, braces included: a verbatim copy keeps its spans.
    b.append(item.subspan(fn->body, body.next(fn->body) - fn->body));
  } else {
    open_like(b, body);
    syntax::print(item, fn->stmts, fn->paren_fragments, out);
    b.close();
  }
  b.q(")");
  b.close();
  return out;
}

}  // namespace zv::executor
