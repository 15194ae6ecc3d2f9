// Per-stream names of one stream_select! expansion.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zv {
class Builder;
}

namespace zv::stream_select {

// Entry i of the four name lists; every token made from them carries the
// call-site span.
struct StreamNames {
  std::string_view tyname;   // _i: type parameter and variant name
  std::string_view binding;  // __i: a field of StreamSelect, bound by reference
  std::string_view ended;    // ___i: set when stream i reported its end
  std::uint32_t index = 0;   // i: the tuple-field index
};

using NameList = std::span<const StreamNames>;

// `impl … Stream for StreamEnum<…> { … }`
void append_stream_enum_impl(Builder& b, NameList names);
// `impl … Stream for StreamSelect<…> { … }`: the merged stream.
void append_stream_select_impl(Builder& b, NameList names);

}  // namespace zv::stream_select
