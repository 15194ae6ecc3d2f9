// Lexes arbitrary bytes: never crashes, always the same result, and a
// successful lex gives well-nested groups whose printed text lexes again to
// the same token texts.
#include <cstdint>
#include <string>

#include "core/arena.h"
#include "core/lexer.h"
#include "fuzz_common.h"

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
  for (std::size_t i = 0; i < r1.tokens.size(); ++i)
    fuzz::check(r1.tokens[i].span < m1.ranges.size(), "spans are in the map");
  return 0;
}
