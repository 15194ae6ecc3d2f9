#include "core/abi.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>

#include "core/arena.h"
#include "core/codec.h"
#include "core/expansions.h"

namespace {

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
  const zv::MacroInfo* macro = zv::find_macro(macro_id);
  if (macro == nullptr) return failure("unknown macro id");
  auto inputs = zv::decode_streams(input, input_len);
  if (!inputs) return failure("malformed token buffer");
  if (inputs->size() != macro->streams) return failure("wrong number of token streams");
  zv::Arena arena;
  zv::TokenVec out = zv::expand(macro->id, *inputs, arena);
#ifndef NDEBUG
  if (!zv::splices_intact(out, *inputs)) return failure("a spliced input tree was edited");
#endif
  zv::MallocBytes buf = zv::encode_output_malloc(out);
  return ZvOutput{buf.data.release(), buf.len, 0};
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
