// The six expansion functions, in the order of the macro table.
#pragma once

#include <optional>

#include "core/error.h"
#include "core/macro_table.h"
#include "core/token.h"

namespace zv {

class Arena;

// Result of stream_select: an expansion or an error, never both.
struct Expanded {
  TokenVec tokens;
  std::optional<Error> error;
};

namespace join {
TokenVec join(TokenSpan input, Arena& arena);
TokenVec try_join(TokenSpan input, Arena& arena);
}  // namespace join

namespace select {
TokenVec select(TokenSpan input, Arena& arena);
TokenVec select_biased(TokenSpan input, Arena& arena);
}  // namespace select

namespace executor {
TokenVec test(TokenSpan args, TokenSpan item, Arena& arena);
}  // namespace executor

namespace stream_select {
Expanded stream_select(TokenSpan input, Arena& arena);
}  // namespace stream_select

// Runs one macro as the host entry does: for stream_select an error becomes
// the compile-error expansion. `inputs` holds the table's count of streams.
TokenVec expand(MacroId id, const std::vector<TokenVec>& inputs, Arena& arena);

}  // namespace zv
