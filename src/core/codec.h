// The flat buffer that carries token streams across the C ABI.
//
// All integers are little-endian u32 unless noted. An input buffer is
//   u32 stream_count, then per stream: u32 entry_count, entry_count entries.
// The output buffer holds one stream after the text of its runs:
//   u32 len, len bytes: every text run of the stream in order, each one
//                       wrapped in `(` `)`, so that the host lexes them all
//                       in one call (each call costs far more than lexing);
//   u32 entry_count, entry_count entries.
// An entry is a u8 kind (EntryKind) followed by:
//   0 ident    u32 span, u32 len, len bytes of text ("r#" prefix when raw)
//   1 punct    u8 char, u8 spacing (0 alone, 1 joint), u32 span
//   2 literal  u32 span, u32 len, len bytes of source text
//   3 group    u8 delim (0 ( ), 1 { }, 2 [ ], 3 invisible),
//              u32 span, u32 open span, u32 close span, u32 entries inside
//   4 splice   u32 flat index of an input entry (output only): the host's
//              own tree, group content included, is put back as it was.
//   5 text     (output only) the next text run: whole trees, all at the call
//              site, as source text that the host lexes back to exactly those
//              tokens and spacings; one entry, however many trees it holds.
// Flat indices count the entries of all input streams in order, from 0.
// A group's "entries inside" counts encoded entries, a splice being one.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/token.h"

namespace zv {

enum class EntryKind : std::uint8_t { Ident = 0, Punct = 1, Literal = 2, Group = 3, Splice = 4, Text = 5 };

// Delimiter bytes of a group entry are the values of Delim, spacing bytes
// of a punct entry those of Spacing, and its character one of kPunctChars.
// src/bridge.rs names each byte (tests/cpp/bridge_codec_test.cpp).
static_assert(static_cast<int>(Delim::Paren) == 0 && static_cast<int>(Delim::Brace) == 1 &&
              static_cast<int>(Delim::Bracket) == 2 && static_cast<int>(Delim::None) == 3);
static_assert(static_cast<int>(Spacing::Alone) == 0 && static_cast<int>(Spacing::Joint) == 1);

// Decodes every stream; texts point into `data`. nullopt for a malformed
// buffer. Each token's origin is its flat index.
std::optional<std::vector<TokenVec>> decode_streams(const std::uint8_t* data, std::size_t len);

// Owns a block from malloc; move-only. Not std::unique_ptr: its header
// brings the stream library into every unit that includes this one, about
// a third of the standard headers' parse time.
template <class T>
class MallocPtr {
 public:
  MallocPtr() = default;
  explicit MallocPtr(T* p) : p_(p) {}
  MallocPtr(MallocPtr&& other) noexcept : p_(other.release()) {}
  MallocPtr& operator=(MallocPtr&& other) noexcept {
    reset(other.release());
    return *this;
  }
  MallocPtr(const MallocPtr&) = delete;
  MallocPtr& operator=(const MallocPtr&) = delete;
  ~MallocPtr() { std::free(p_); }

  T* get() const { return p_; }
  T* release() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  void reset(T* p) {
    std::free(p_);
    p_ = p;
  }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// Bytes in memory from malloc, as the C ABI hands them out.
struct MallocBytes {
  MallocPtr<std::uint8_t> data;
  std::size_t len = 0;
};
// Encodes the output stream as an output buffer: a token whose origin is set
// is written as a splice (for a group, its content is skipped), and runs of
// call-site trees that lex back unchanged as text. Written straight into one
// malloc'd block (larger than `len`), so that the ABI hands it out without a
// copy. Throws std::bad_alloc when malloc fails.
MallocBytes encode_output_malloc(TokenSpan toks);
// Encodes one stream of an input buffer: no splices, no text. Only tests,
// fuzzers and benchmarks call it (the bridge writes the crate's inputs); it
// stays here because it is the output writer's own entry loop run without
// splices and runs, and a copy of that loop under tools/ would be a second
// writer of the format to keep in step.
std::vector<std::uint8_t> encode_stream_plain(TokenSpan toks);

// Whether every output tree that carries an origin is still the input tree
// at that flat index: a splice sends the host's own tree back, so an edit
// made to such a copy would be lost without a word.
bool splices_intact(TokenSpan out, const std::vector<TokenVec>& inputs);

}  // namespace zv
