// The output buffer as a vector, for the tests and benchmarks that compare
// or keep it; the crate hands out the malloc'd block itself.
#pragma once

#include <cstdint>
#include <vector>

#include "core/codec.h"

namespace zv {

inline std::vector<std::uint8_t> encode_output(TokenSpan toks) {
  MallocBytes block = encode_output_malloc(toks);
  return std::vector<std::uint8_t>(block.data.get(), block.data.get() + block.len);
}

}  // namespace zv
