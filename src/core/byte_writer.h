// Appends to memory that the caller sized for the worst case, so that no
// write grows anything; each write checks that it fits, and a write that
// would not fails the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/always_inline.h"
#include "core/check.h"

namespace zv {

class ByteWriter {
 public:
  ByteWriter(std::uint8_t* begin, std::size_t capacity) : begin_(begin), at_(begin), end_(begin + capacity) {}

  ZV_ALWAYS_INLINE void u8(std::uint8_t v) {
    need(1);
    *at_++ = v;
  }
  ZV_ALWAYS_INLINE void ch(char c) { u8(static_cast<std::uint8_t>(c)); }
  // Writes `c` if `when`, without a branch: the byte is stored either way
  // and kept only then. It needs the room in both cases, so that the store
  // stays inside the block; the write that follows covers a byte not kept.
  ZV_ALWAYS_INLINE void ch_if(char c, bool when) {
    need(1);
    *at_ = static_cast<std::uint8_t>(c);
    at_ += when;
  }
  ZV_ALWAYS_INLINE void u32(std::uint32_t v) {
    need(4);
    put_u32(at_, v);
    at_ += 4;
  }
  ZV_ALWAYS_INLINE void bytes(std::string_view s) {
    need(s.size());
    copy_short(at_, s.data(), s.size());
    at_ += s.size();
  }
  // Writes over four bytes already written, `at` bytes from the start.
  void patch_u32(std::size_t at, std::uint32_t v) {
    internal_check(at <= size() && size() - at >= 4, "token buffer patched outside what was written");
    put_u32(begin_ + at, v);
  }

  std::size_t size() const { return static_cast<std::size_t>(at_ - begin_); }
  std::uint8_t* begin() const { return begin_; }

 private:
  ZV_ALWAYS_INLINE void need(std::size_t n) const {
    internal_check(static_cast<std::size_t>(end_ - at_) >= n, "token buffer written past its reserved size");
  }
  // Texts are short: overlapping fixed-size copies stay inline, where a
  // memcpy of unknown length is a call.
  ZV_ALWAYS_INLINE static void copy_short(std::uint8_t* to, const char* from, std::size_t n) {
    if (n > 16) {
      std::memcpy(to, from, n);
    } else if (n >= 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n > 0) {
      to[0] = static_cast<std::uint8_t>(from[0]);
      to[n / 2] = static_cast<std::uint8_t>(from[n / 2]);
      to[n - 1] = static_cast<std::uint8_t>(from[n - 1]);
    }
  }
  ZV_ALWAYS_INLINE static void put_u32(std::uint8_t* p, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(v >> (8 * k));
  }

  std::uint8_t* begin_;
  std::uint8_t* at_;
  std::uint8_t* end_;
};

}  // namespace zv
