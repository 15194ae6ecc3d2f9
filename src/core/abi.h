// The C ABI between the Rust bridge and the C++ core. No C++ exception
// crosses it: every failure comes back as a status and a message.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct ZvOutput {
  std::uint8_t* data;  // owned by the core; release with zv_free
  std::size_t len;
  // 0: data is an encoded output stream (see codec.h).
  // 1: internal failure; data is a UTF-8 message for a compile error.
  std::int32_t status;
};

// `macro_id` is the macro's index in core/macro_table.h. `input` is an
// encoded buffer with that entry's count of streams: one, or two for the
// attribute (arguments, then item).
ZvOutput zv_expand(std::uint32_t macro_id, const std::uint8_t* input, std::size_t input_len);

void zv_free(std::uint8_t* data, std::size_t len);

}  // extern "C"
