// The select grammar's own keyword. `complete` is not reserved in Rust, so
// it is an ordinary identifier recognised by its text.
#pragma once

#include <optional>

#include "core/token.h"
#include "syntax/parser.h"

namespace zv::select::kw {

struct complete {
  SpanId span = kCallSite;

  static bool peek(const syntax::Parser& p) { return p.peek_keyword("complete"); }

  // Fails with "expected `complete`" when the next token is not the keyword.
  static std::optional<complete> parse(syntax::Parser& p) {
    complete k;
    if (!p.expect_keyword("complete", &k.span)) return std::nullopt;
    return k;
  }
};

}  // namespace zv::select::kw
