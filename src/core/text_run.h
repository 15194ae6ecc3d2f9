// Text runs of the output buffer (see codec.h): which call-site trees may
// travel as source text, and that text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/byte_writer.h"
#include "core/token.h"

namespace zv {

// How a token is written in a run, which is all the spacing rules look at.
// None marks a token whose tree may not go into a run. The Joint bit is set
// on joint punctuation.
enum class RunClass : std::uint8_t {
  None = 0,
  Word = 1,
  Literal = 2,
  Group = 3,
  PrefixPunct = 4,     // `#` and `'`: a word before them would be a prefix
  SeparatorPunct = 5,  // `,` and `;`: a literal may touch them
  OtherPunct = 6,
  Joint = 8,
};
// Worst-case sizes of an output buffer's two parts.
struct EncodedBounds {
  std::size_t runs = 0;     // the text of every run
  std::size_t entries = 0;  // the entry count and the entries
};

// What a token takes at most as an entry.
inline std::size_t max_entry_size(const Token& t) { return t.is_group() ? 18 : t.is_punct() ? 7 : 9 + t.text.size(); }

// Sets classes[i] for every token outside the spliced trees (those whose
// first token has an origin: that token is None, the rest left unset) and
// returns the bounds of the encoding. One pass, no recursion.
EncodedBounds classify_runs(TokenSpan toks, RunClass* classes);

// Writes the text of the whole trees [begin, end), all classified as run
// trees, such that the host lexes it back to the same tokens with the same
// spacing; returns the class of what the text ends with (Group after a
// delimiter, None when empty).
RunClass write_run(TokenSpan toks, const RunClass* classes, std::uint32_t begin, std::uint32_t end,
                   ByteWriter& out);

// Whether text that write_run ended with `last` needs a space before a
// delimiter written right after it (the `)` around a run): the spacing
// rule of the runs themselves.
bool needs_space_before_delimiter(RunClass last);

}  // namespace zv
