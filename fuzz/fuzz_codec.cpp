// Decodes arbitrary bytes as a bridge buffer and hands the same bytes to the
// C ABI. Decoding never crashes; whatever decodes encodes back to a buffer
// that decodes to the same tokens; the ABI fails with a message exactly when
// the buffer is malformed, and otherwise returns a buffer the bridge reads.
#include <cstdint>

#include "core/abi.h"
#include "core/codec.h"
#include "core/expansions.h"
#include "fuzz_common.h"

using namespace zv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto streams = decode_streams(data, size);
  TokenVec flat;
  if (streams) {
    for (const TokenVec& s : *streams) {
      fuzz::check(fuzz::well_formed(s), "decoded groups nest");
      std::vector<std::uint8_t> one = encode_stream_plain(s);
      // A single-stream buffer: u32 count = 1, then the stream.
      std::vector<std::uint8_t> buf = {1, 0, 0, 0};
      buf.insert(buf.end(), one.begin(), one.end());
      auto again = decode_streams(buf.data(), buf.size());
      fuzz::check(again.has_value() && again->size() == 1, "re-encoded buffer decodes");
      fuzz::check(fuzz::same_tokens((*again)[0], s), "round trip keeps every token");
      flat.insert(flat.end(), s.begin(), s.end());
    }
  }

  // The macro is picked from the length, so the buffer itself stays intact;
  // one past the last is no macro at all.
  auto id = static_cast<std::uint32_t>(size % (kMacros.size() + 1));
  ZvOutput o = zv_expand(id, data, size);
  const MacroInfo* macro = find_macro(id);
  bool valid = macro != nullptr && streams && streams->size() == macro->streams;
  if (!valid) {
    fuzz::check(o.status == 1 && o.len > 0 && o.data != nullptr, "a bad call fails with a message");
  } else {
    fuzz::check(o.status == 0, "a well-formed buffer expands");
    Arena arena;
    fuzz::check(fuzz::read_output(o.data, o.len, flat, arena).has_value(), "the output is one the bridge reads");
  }
  zv_free(o.data, o.len);
  return 0;
}
