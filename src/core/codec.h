// The flat buffer that carries token streams across the C ABI.
//
// All integers are little-endian u32 unless noted. A buffer is
//   u32 stream_count, then per stream: u32 entry_count, entry_count entries.
// An entry is a u8 kind followed by:
//   0 ident    u32 span, u32 len, len bytes of text ("r#" prefix when raw)
//   1 punct    u8 char, u8 spacing (0 alone, 1 joint), u32 span
//   2 literal  u32 span, u32 len, len bytes of source text
//   3 group    u8 delim (0 ( ), 1 { }, 2 [ ], 3 invisible),
//              u32 span, u32 open span, u32 close span, u32 entries inside
//   4 splice   u32 flat index of an input entry (output only): the host's
//              own tree, group content included, is put back as it was.
//   5 text     u32 len, len bytes (output only): whole trees, all at the call
//              site, as source text that the host lexes back to exactly those
//              tokens and spacings; one entry, however many trees it holds.
// Flat indices count the entries of all input streams in order, from 0.
// A group's "entries inside" counts encoded entries, a splice being one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/token.h"

namespace zv {

// Decodes every stream; texts point into `data`. nullopt for a malformed
// buffer. Each token's origin is its flat index.
std::optional<std::vector<TokenVec>> decode_streams(const std::uint8_t* data, std::size_t len);

// Encodes one output stream; a token whose origin is set is written as a
// splice (for a group, its content is skipped), and runs of call-site trees
// that lex back unchanged as text.
std::vector<std::uint8_t> encode_stream(TokenSpan toks);
// The same, without splices, for streams that no host table stands behind.
std::vector<std::uint8_t> encode_stream_plain(TokenSpan toks);

}  // namespace zv
