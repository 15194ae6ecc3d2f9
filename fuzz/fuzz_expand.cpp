// Runs one of the six macros (chosen by the first byte) over lexed input.
// Checks: no crash; the same input gives the same output; a compile-error
// expansion is nothing else; any other expansion re-lexes from its printed
// text and re-parses as what rustc will read it as.
#include <cstdint>
#include <string>

#include "core/arena.h"
#include "core/expansions.h"
#include "core/lexer.h"
#include "fuzz_common.h"
#include "syntax/parser.h"

using namespace zv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  auto id = static_cast<MacroId>(data[0] % 6);
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  // The attribute takes two streams: split at the first NUL byte.
  std::string_view first = rest, second;
  if (id == MacroId::Test) {
    std::size_t nul = rest.find('\0');
    if (nul == std::string_view::npos) {
      first = {};
      second = rest;
    } else {
      first = rest.substr(0, nul);
      second = rest.substr(nul + 1);
    }
  }
  Arena lex_arena;
  SourceMap map;
  LexResult l1 = lex(first, lex_arena, map);
  if (l1.error) return 0;
  std::vector<TokenVec> inputs{l1.tokens};
  if (id == MacroId::Test) {
    LexResult l2 = lex(second, lex_arena, map);
    if (l2.error) return 0;
    inputs.push_back(l2.tokens);
  }

  Arena a1, a2;
  TokenVec out1 = expand(id, inputs, a1);
  TokenVec out2 = expand(id, inputs, a2);
  fuzz::check(fuzz::same_tokens(out1, out2), "expansion is deterministic");
  fuzz::check(fuzz::well_formed(out1), "output groups nest");
  if (fuzz::starts_as_compile_error(out1)) {
    fuzz::check(fuzz::is_compile_error(out1), "an error is a compile-error expansion alone");
    return 0;
  }

  std::string printed = to_string(out1);
  Arena a3;
  SourceMap m3;
  LexResult re = lex(printed, a3, m3);
  fuzz::check(!re.error.has_value(), "output text lexes");
  TokenSpan toks = re.tokens;
  if (id == MacroId::Test) {
    auto err = syntax::parse_top_level(toks, a3, [](syntax::Parser& p) { return p.parse_file(); });
    fuzz::check(!err.has_value(), "test output parses as items");
  } else {
    auto err = syntax::parse_top_level(toks, a3, [](syntax::Parser& p) { return p.parse_expr() != nullptr; });
    fuzz::check(!err.has_value(), "output parses as an expression");
  }
  return 0;
}
