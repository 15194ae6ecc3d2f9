// zv-expand: runs one macro over token text and prints the expansion.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/arena.h"
#include "core/expansions.h"
#include "core/token.h"
#include "lexer/lexer.h"
#include "support/token_text.h"

namespace {

constexpr const char* kUsageHead =
    "usage: zv-expand [--spans] MACRO TOKENS\n"
    "       zv-expand [--spans] test ARGS ITEM\n"
    "\n"
    "Runs MACRO over TOKENS (Rust token text, `-` to read it from standard\n"
    "input) and prints the expansion's token text.\n"
    "\n"
    "MACRO is one of";
// Starts with a comma because usage() prints the list of macro names between the two halves.
constexpr const char* kUsageTail =
    ",\nor the same name with the suffix _internal. The attribute `test` takes\n"
    "its arguments (ARGS, may be empty) and the item.\n"
    "\n"
    "--spans  also print one line per token: its text, a tab, and the source\n"
    "         range its span covers as line:col-line:col (end exclusive), or\n"
    "         call-site; ranges in ARGS of `test` are prefixed with args:.\n"
    "\n"
    "Exit status: 0 after printing, 2 on a usage error, an unknown macro or\n"
    "a lex error.\n";

void usage(std::FILE* to) {
  std::fputs(kUsageHead, to);
  // The names come from the macro table, so the help follows it. The first entry is recognised by
  // its address and gets no comma; the explicit length is needed because a string_view need not
  // end in a null.
  for (const zv::MacroInfo& m : zv::kMacros)
    std::fprintf(to, "%s %.*s", &m == zv::kMacros.data() ? "" : ",", static_cast<int>(m.name.size()), m.name.data());
  std::fputs(kUsageTail, to);
}

const zv::MacroInfo* find_macro(std::string_view name) {
  constexpr std::string_view kSuffix = "_internal";
  // The strict `>` leaves a bare `_internal` as it is instead of looking up an empty name.
  if (name.size() > kSuffix.size() && name.substr(name.size() - kSuffix.size()) == kSuffix)
    name.remove_suffix(kSuffix.size());
  // The qualified call reaches the library's lookup; without `zv::` this function would call
  // itself.
  return zv::find_macro(name);
}

// line:col (1-based, columns in characters) of byte offset `at` in `text`.
std::string position(std::string_view text, std::uint32_t at) {
  std::size_t line = 1, col = 1;
  for (std::size_t i = 0; i < at && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      // UTF-8 continuation bytes do not advance the column: in `é=` the `=` is at byte 2 but at
      // position 1:2.
      col = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) {
      ++col;
    }
  }
  return std::to_string(line) + ":" + std::to_string(col);
}

// A group shows just its delimiters, because its contents are printed on lines of their own.
std::string token_text(const zv::Token& t) {
  switch (t.kind) {
    case zv::TokKind::Ident:
    case zv::TokKind::Literal: return std::string(t.text);
    case zv::TokKind::Punct: return std::string(1, t.ch);
    case zv::TokKind::Group:
      if (t.delim == zv::Delim::None) return "⟦⟧";
      return {zv::open_char(t.delim), zv::close_char(t.delim)};
  }
  return "";
}

}  // namespace

// Checks the arguments, gathers all input texts, lexes them into one span table, then expands and
// prints. Results go to standard output and complaints to standard error, so the expansion can be
// piped.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool spans = false;
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    usage(stdout);
    return 0;
  }
  // The flag is recognised just in first place; later it would count as an argument.
  if (!args.empty() && args[0] == "--spans") {
    spans = true;
    args.erase(args.begin());
  }
  if (args.empty()) {
    usage(stderr);
    return 2;
  }
  const zv::MacroInfo* macro = find_macro(args[0]);
  if (macro == nullptr) {
    std::fprintf(stderr, "zv-expand: unknown macro `%s`\n", args[0].c_str());
    return 2;
  }
  const std::size_t want = macro->streams;
  // The extra one is the macro name, which is still in `args[0]`.
  if (args.size() != want + 1) {
    usage(stderr);
    return 2;
  }

  // Every input shares one span table, as the host's streams do; `firsts`
  // records where each input's spans begin.
  std::vector<std::string> texts;
  bool stdin_used = false;
  for (std::size_t k = 1; k < args.size(); ++k) {
    // Standard input can be read once, so a second `-` is taken as the token text `-`.
    if (args[k] == "-" && !stdin_used) {
      stdin_used = true;
      texts.emplace_back(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
      texts.push_back(args[k]);
    }
  }
  zv::Arena arena;
  zv::SourceMap map;
  std::vector<zv::SpanId> firsts;
  std::vector<zv::TokenVec> inputs;
  std::uint32_t flat = 0;
  // `texts` must be complete by now: tokens are views into these strings, and growing the vector
  // could move them.
  for (const std::string& text : texts) {
    // The first lex call adds the call site as span 0, so the first input's spans start at 1.
    // Later calls append: with six ranges present, the next input starts at 6.
    firsts.push_back(static_cast<zv::SpanId>(map.ranges.empty() ? 1 : map.ranges.size()));
    zv::LexResult r = zv::lex(text, arena, map);
    if (r.error) {
      std::fprintf(stderr, "zv-expand: lex error at %s: %s\n", position(text, r.error->offset).c_str(),
                   r.error->message.c_str());
      return 2;
    }
    // Flat indices run on across inputs, as for the host's streams.
    for (zv::Token& t : r.tokens) t.origin += flat;
    // If the first input has four flat entries, the second one's origins start at 4.
    flat += static_cast<std::uint32_t>(r.tokens.size());
    inputs.push_back(std::move(r.tokens));
  }

  zv::Arena out_arena;
  zv::TokenVec out = zv::expand(macro->id, inputs, out_arena);
  std::printf("%s\n", zv::to_string(out).c_str());
  if (spans) {
    for (const zv::Token& t : out) {
      std::string where = "call-site";
      // Offsets are relative to each input's own text, so the input must be found before a
      // position can be worked out.
      if (t.span != zv::kCallSite && t.span < map.ranges.size()) {
        // Finds the last input that starts at or before the span: with starts 1 and 6, span 5
        // belongs to input 0 and span 6 to input 1. An empty ARGS shares its start with ITEM and
        // is stepped over.
        std::size_t which = 0;
        while (which + 1 < firsts.size() && t.span >= firsts[which + 1]) ++which;
        const std::string& text = texts[which];
        zv::SourceRange r = map.ranges[t.span];
        where = (want == 2 && which == 0 ? "args:" : "") + position(text, r.lo) + "-" + position(text, r.hi);
      } else if (t.span != zv::kCallSite) {
        where = "unknown-span";
      }
      std::printf("%s\t%s\n", token_text(t).c_str(), where.c_str());
    }
  }
  return 0;
}
