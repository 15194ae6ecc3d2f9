// Writes bridge buffers for the codec target's seeds: every text seed given
// on the command line, lexed and encoded as one stream, and pairs of them as
// the two streams of an attribute call.
//   codec_seeds OUT_DIR FILE...
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/arena.h"
#include "core/codec.h"
#include "lexer/lexer.h"

namespace {

std::vector<std::uint8_t> encoded(const std::string& text, zv::Arena& arena) {
  zv::SourceMap map;
  zv::LexResult r = zv::lex(text, arena, map);
  if (r.error) return {};
  return zv::encode_stream_plain(r.tokens);
}

void write(const std::string& path, const std::vector<std::vector<std::uint8_t>>& streams) {
  std::vector<std::uint8_t> buf;
  std::uint32_t n = static_cast<std::uint32_t>(streams.size());
  for (int k = 0; k < 4; ++k) buf.push_back(static_cast<std::uint8_t>(n >> (8 * k)));
  for (const auto& s : streams) buf.insert(buf.end(), s.begin(), s.end());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(buf.data()), buf.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: codec_seeds OUT_DIR FILE...\n");
    return 2;
  }
  std::string out = argv[1];
  zv::Arena arena;
  std::vector<std::vector<std::uint8_t>> all;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto s = encoded(text, arena);
    if (!s.empty()) all.push_back(std::move(s));
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    write(out + "/g-one-" + std::to_string(i), {all[i]});
    if (i + 1 < all.size() && i % 4 == 0) write(out + "/g-two-" + std::to_string(i), {all[i], all[i + 1]});
  }
  write(out + "/g-empty", {});
  std::fprintf(stderr, "wrote %zu codec seeds\n", all.size());
  return 0;
}
