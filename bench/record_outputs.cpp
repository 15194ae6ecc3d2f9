// record_outputs: the output buffers that the core hands the bridge, for
// bench/buildcost's "bridge only" crate, which answers every invocation with
// its recorded buffer and so measures the bridge without the core.
//
// Reads `MACRO<TAB>TOKENS` lines (function-like macros only) and writes a
// Rust module: `pub static OUTPUTS: [&[u8]; N]`, one buffer per line, and
// `pub static IDS: [u32; N]`, the id that the bridge passes for it. The
// input tokens are numbered as the bridge numbers the host's trees (origin
// k, spans 3k + 1, and 3k + 2, 3k + 3 for a group's open and close), so that
// every splice and span in a buffer names the tree the host will hold.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/arena.h"
#include "core/codec.h"
#include "core/expansions.h"
#include "lexer/lexer.h"
#include "support/output_bytes.h"

namespace {

const zv::MacroInfo* function_like(std::string_view name) {
  const zv::MacroInfo* m = zv::find_macro(name);
  return m != nullptr && m->streams == 1 ? m : nullptr;
}

}  // namespace

int main() {
  std::vector<std::vector<std::uint8_t>> outputs;
  std::vector<zv::MacroId> ids;
  std::string line;
  while (std::getline(std::cin, line)) {
    const std::size_t tab = line.find('\t');
    const zv::MacroInfo* macro = function_like(std::string_view(line).substr(0, tab));
    if (tab == std::string::npos || macro == nullptr) {
      std::fprintf(stderr, "record_outputs: expected MACRO<TAB>TOKENS, got: %s\n", line.c_str());
      return 2;
    }
    zv::Arena arena;
    zv::SourceMap map;
    zv::LexResult lexed = zv::lex(std::string_view(line).substr(tab + 1), arena, map);
    if (lexed.error) {
      std::fprintf(stderr, "record_outputs: %s\n", lexed.error->message.c_str());
      return 2;
    }
    for (std::uint32_t k = 0; k < lexed.tokens.size(); ++k) {
      zv::Token& t = lexed.tokens[k];
      t.origin = k;
      t.span = 3 * k + 1;
      t.span_open = t.is_group() ? 3 * k + 2 : zv::kCallSite;
      t.span_close = t.is_group() ? 3 * k + 3 : zv::kCallSite;
    }
    std::vector<zv::TokenVec> inputs{std::move(lexed.tokens)};
    zv::Arena out_arena;
    outputs.push_back(zv::encode_output(zv::expand(macro->id, inputs, out_arena)));
    ids.push_back(macro->id);
  }
  std::printf("pub static OUTPUTS: [&[u8]; %zu] = [\n", outputs.size());
  for (const auto& out : outputs) {
    std::fputs("    b\"", stdout);
    for (std::uint8_t b : out) std::printf("\\x%02x", b);
    std::fputs("\",\n", stdout);
  }
  std::fputs("];\n", stdout);
  std::printf("pub static IDS: [u32; %zu] = [", ids.size());
  for (zv::MacroId id : ids) std::printf("%u, ", static_cast<unsigned>(id));
  std::fputs("];\n", stdout);
  return 0;
}
