#include "core/abi.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>

#include "core/arena.h"
#include "core/check.h"
#include "core/codec.h"
#include "core/expansions.h"

#ifdef ZV_FAULT_SEAM
// Only in the fault tests' build (tests/cpp/fault): ids from kFaultSeam on
// run one of their deliberately broken expansions, so that each internal
// check can be made to fail through the real entry point.
constexpr std::uint32_t kFaultSeam = 1000;
zv::TokenVec zv_fault_seam(std::uint32_t fault, const std::vector<zv::TokenVec>& inputs, zv::Arena& arena);
#endif

namespace {

ZvOutput failure(std::string_view what) noexcept {
  // Built without std::string: this also runs after std::bad_alloc.
  static constexpr std::string_view kPrefix = "internal error: ";
  std::size_t len = kPrefix.size() + what.size();
  auto* p = static_cast<std::uint8_t*>(std::malloc(len));
  // With no memory for the message the status is still 1, so whoever reads the message must allow
  // for null data of length 0.
  if (p == nullptr) return ZvOutput{nullptr, 0, 1};
  std::memcpy(p, kPrefix.data(), kPrefix.size());
  std::memcpy(p + kPrefix.size(), what.data(), what.size());
  return ZvOutput{p, len, 1};
}

// What every expansion passes on its way out: the splice check, then the
// output buffer.
ZvOutput hand_out(const zv::TokenVec& out, const std::vector<zv::TokenVec>& inputs) {
  zv::internal_check(zv::splices_intact(out, inputs), "a spliced input tree was edited");
  zv::MallocBytes buf = zv::encode_output_malloc(out);
  return ZvOutput{buf.data.release(), buf.len, 0};
}

ZvOutput run(std::uint32_t macro_id, const std::uint8_t* input, std::size_t input_len) {
#ifdef ZV_FAULT_SEAM
  if (macro_id >= kFaultSeam) {
    auto inputs = zv::decode_streams(input, input_len);
    if (!inputs) return failure("malformed token buffer");
    zv::Arena arena;
    return hand_out(zv_fault_seam(macro_id - kFaultSeam, *inputs, arena), *inputs);
  }
#endif
  const zv::MacroInfo* macro = zv::find_macro(macro_id);
  if (macro == nullptr) return failure("unknown macro id");
  auto inputs = zv::decode_streams(input, input_len);
  if (!inputs) return failure("malformed token buffer");
  if (inputs->size() != macro->streams) return failure("wrong number of token streams");
  zv::Arena arena;
  return hand_out(zv::expand(macro->id, *inputs, arena), *inputs);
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
