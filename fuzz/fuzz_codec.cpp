// Decodes arbitrary bytes as a bridge buffer: never crashes; whatever
// decodes encodes back to a buffer that decodes to the same tokens.
#include <cstdint>

#include "core/codec.h"
#include "fuzz_common.h"

using namespace zv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto streams = decode_streams(data, size);
  if (!streams) return 0;
  for (const TokenVec& s : *streams) {
    fuzz::check(fuzz::well_formed(s), "decoded groups nest");
    std::vector<std::uint8_t> buf;
    std::vector<std::uint8_t> one = encode_stream_plain(s);
    // A single-stream buffer: u32 count = 1, then the stream.
    buf = {1, 0, 0, 0};
    buf.insert(buf.end(), one.begin(), one.end());
    auto again = decode_streams(buf.data(), buf.size());
    fuzz::check(again.has_value() && again->size() == 1, "re-encoded buffer decodes");
    fuzz::check(fuzz::same_tokens((*again)[0], s), "round trip keeps every token");
  }
  return 0;
}
