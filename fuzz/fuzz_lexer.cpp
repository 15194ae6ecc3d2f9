// Lexes arbitrary bytes: never crashes, always the same result, and a
// successful lex gives well-nested groups whose printed text lexes again to
// the same token texts.
#include <cstdint>
#include <string>

#include "core/arena.h"
#include "fuzz_common.h"
#include "lexer/lexer.h"

using namespace zv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view src(reinterpret_cast<const char*>(data), size);
  Arena a1, a2;
  SourceMap m1, m2;
  LexResult r1 = lex(src, a1, m1);
  LexResult r2 = lex(src, a2, m2);
  fuzz::check(r1.error.has_value() == r2.error.has_value(), "lexing is deterministic");
  if (r1.error) {
    fuzz::check(r1.error->message == r2.error->message && r1.error->offset == r2.error->offset,
                "lex errors are deterministic");
    return 0;
  }
  fuzz::check(fuzz::same_tokens(r1.tokens, r2.tokens), "lexing is deterministic");
  fuzz::check(fuzz::well_formed(r1.tokens), "groups nest");
  for (std::size_t i = 0; i < r1.tokens.size(); ++i) {
    const Token& t = r1.tokens[i];
    fuzz::check(t.span < m1.ranges.size() && t.span_open < m1.ranges.size() && t.span_close < m1.ranges.size(),
                "spans are in the map");
    fuzz::check(t.origin == i, "a token's origin is its flat index");
    if (t.is_ident() || t.is_literal()) fuzz::check(!t.text.empty(), "texts are not empty");
  }
  // Printed back, the tokens lex to themselves: what the tests compare as
  // text is what a host would read.
  // The leading space keeps a printed `#!` from reading as a shebang line.
  std::string printed = " " + to_string(r1.tokens);
  Arena a3;
  SourceMap m3;
  LexResult r3 = lex(printed, a3, m3);
  fuzz::check(!r3.error.has_value(), "printed tokens lex");
  fuzz::check(fuzz::same_text(r3.tokens, r1.tokens), "printed tokens lex to the same tokens");
  return 0;
}
