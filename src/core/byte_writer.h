// Appends to memory that the caller sized for the worst case, so that no
// write grows anything or checks more than an assertion.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zv {

class ByteWriter {
 public:
  ByteWriter(std::uint8_t* begin, std::size_t capacity) : begin_(begin), at_(begin), end_(begin + capacity) {}

  // Overruns are caught by the assertions, which the sanitizer and fuzz
  // builds keep on.
  void u8(std::uint8_t v) {
    assert(at_ < end_);
    *at_++ = v;
  }
  void ch(char c) { u8(static_cast<std::uint8_t>(c)); }
  // Writes `c` if `when`, without a branch: the byte is stored either way
  // and kept only then, so a write must follow that would cover it.
  void ch_if(char c, bool when) {
    assert(at_ < end_);
    *at_ = static_cast<std::uint8_t>(c);
    at_ += when;
  }
  void u32(std::uint32_t v) {
    assert(end_ - at_ >= 4);
    put_u32(at_, v);
    at_ += 4;
  }
  void bytes(std::string_view s) {
    assert(static_cast<std::size_t>(end_ - at_) >= s.size());
    copy_short(at_, s.data(), s.size());
    at_ += s.size();
  }
  // Writes over four bytes already written, `at` bytes from the start.
  void patch_u32(std::size_t at, std::uint32_t v) {
    assert(at + 4 <= size());
    put_u32(begin_ + at, v);
  }

  std::size_t size() const { return static_cast<std::size_t>(at_ - begin_); }
  std::uint8_t* begin() const { return begin_; }

 private:
  // Texts are short: overlapping fixed-size copies stay inline, where a
  // memcpy of unknown length is a call.
  static void copy_short(std::uint8_t* to, const char* from, std::size_t n) {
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
  static void put_u32(std::uint8_t* p, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(v >> (8 * k));
  }

  std::uint8_t* begin_;
  std::uint8_t* at_;
  std::uint8_t* end_;
};

}  // namespace zv
