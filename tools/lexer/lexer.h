// A lexer for Rust source text, used by tests, tools and benchmarks (rustc
// lexes the user's code itself). Token spacing, literal forms and doc
// comments come out as rustc hands them to a procedural macro.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/token.h"

namespace zv {

class Arena;

// Byte range of a span in the source text; span 0 (the call site) covers
// the whole text.
struct SourceRange {
  std::uint32_t lo = 0;
  std::uint32_t hi = 0;
};

struct SourceMap {
  std::vector<SourceRange> ranges;  // indexed by SpanId
  SpanId add(std::uint32_t lo, std::uint32_t hi) {
    ranges.push_back({lo, hi});
    return static_cast<SpanId>(ranges.size() - 1);
  }
};

struct LexError {
  std::string message;
  std::uint32_t offset = 0;  // byte offset in the source
};

struct LexResult {
  TokenVec tokens;
  std::optional<LexError> error;
};

// Lexes `src`. Token texts point into `src` or into `arena` (doc comments),
// so both must outlive the tokens. Spans are appended to `map`; when `map`
// is empty, span 0 is added for the call site first. Each token's origin is
// its flat index, as for the bridge's input.
LexResult lex(std::string_view src, Arena& arena, SourceMap& map);

}  // namespace zv
