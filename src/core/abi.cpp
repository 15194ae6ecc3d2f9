#include "core/abi.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>
#include <vector>

#include "core/arena.h"
#include "core/codec.h"
#include "core/expansions.h"

namespace {

ZvOutput copy_out(const std::uint8_t* data, std::size_t len, std::int32_t status) noexcept {
  // malloc(0) may return null; keep one byte so data is always freeable.
  auto* p = static_cast<std::uint8_t*>(std::malloc(len ? len : 1));
  if (p == nullptr) return ZvOutput{nullptr, 0, 1};
  if (len) std::memcpy(p, data, len);
  return ZvOutput{p, len, status};
}

ZvOutput failure(std::string_view what) noexcept {
  // Built without std::string: this also runs after std::bad_alloc.
  static constexpr std::string_view kPrefix = "internal error: ";
  std::size_t len = kPrefix.size() + what.size();
  auto* p = static_cast<std::uint8_t*>(std::malloc(len));
  if (p == nullptr) return ZvOutput{nullptr, 0, 1};
  std::memcpy(p, kPrefix.data(), kPrefix.size());
  std::memcpy(p + kPrefix.size(), what.data(), what.size());
  return ZvOutput{p, len, 1};
}

ZvOutput run(std::uint32_t macro_id, const std::uint8_t* input, std::size_t input_len) {
  if (macro_id > static_cast<std::uint32_t>(zv::MacroId::StreamSelect)) return failure("unknown macro id");
  auto inputs = zv::decode_streams(input, input_len);
  if (!inputs) return failure("malformed token buffer");
  const std::size_t want = macro_id == static_cast<std::uint32_t>(zv::MacroId::Test) ? 2 : 1;
  if (inputs->size() != want) return failure("wrong number of token streams");
  zv::Arena arena;
  zv::TokenVec out = zv::expand(static_cast<zv::MacroId>(macro_id), *inputs, arena);
#ifndef NDEBUG
  if (!zv::splices_intact(out, *inputs)) return failure("a spliced input tree was edited");
#endif
  std::vector<std::uint8_t> buf = zv::encode_output(out);
  return copy_out(buf.data(), buf.size(), 0);
}

}  // namespace

extern "C" {

ZvOutput zv_expand(std::uint32_t macro_id, const std::uint8_t* input, std::size_t input_len) {
  try {
    return run(macro_id, input, input_len);
  } catch (const std::bad_alloc&) {
    return failure("out of memory");
  } catch (const std::exception& e) {
    const char* what = e.what();
    return failure(what ? std::string_view(what) : std::string_view("exception"));
  } catch (...) {
    return failure("unknown exception");
  }
}

void zv_free(std::uint8_t* data, std::size_t) { std::free(data); }

}  // extern "C"
