// Runs one of the six macros (chosen by the first byte) over lexed input,
// both directly and through the C ABI as the bridge calls it.
// Checks: no crash; the same input gives the same output (the ABI call is a
// second expansion, in an arena of its own); a compile-error
// expansion is nothing else; the ABI's buffer, with the host's trees spliced
// back, is exactly the direct expansion; every token the bridge must build
// itself is one the host accepts; and any other expansion re-lexes from its
// printed text and re-parses as what rustc will read it as. `$` before a
// group makes it invisible, as rustc passes a macro's fragments.
#include <cstdint>
#include <string>

#include "core/abi.h"
#include "core/arena.h"
#include "core/codec.h"
#include "core/expansions.h"
#include "fuzz_common.h"
#include "lexer/lexer.h"
#include "syntax/parser.h"

using namespace zv;

namespace {

// What one input may cost. The checks below cost a few microseconds per
// output token, and a list of 150 streams expands to 35,000 tokens: such
// inputs took 200 ms each and the rate fell six-fold as inputs grew. A
// longer input or a longer expansion is more of the same list or nesting
// (itself bounded by a count), so both are capped; fuzz/run.sh passes the
// same input size as -max_len.
constexpr std::size_t kMaxInput = 512;
constexpr std::size_t kMaxCheckedOutput = 4096;  // ~17 streams, ~28 futures

bool plain_ascii_ident(std::string_view s) {
  if (s.starts_with("r#")) s.remove_prefix(2);
  if (s.empty()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    bool ok = c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

bool has_non_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// A literal the bridge rebuilds from text must lex as one literal (or `-`
// and a literal): otherwise the host refuses it.
bool one_literal(std::string_view text) {
  Arena a;
  SourceMap m;
  LexResult r = lex(text, a, m);
  if (r.error) return false;
  TokenSpan t = r.tokens;
  if (t.size() == 2 && t[0].is_punct('-')) t = t.subspan(1);
  return t.size() == 1 && t[0].is_literal();
}

std::vector<std::uint8_t> buffer_of(const std::vector<TokenVec>& streams) {
  std::vector<std::uint8_t> buf;
  auto n = static_cast<std::uint32_t>(streams.size());
  for (int k = 0; k < 4; ++k) buf.push_back(static_cast<std::uint8_t>(n >> (8 * k)));
  for (const TokenVec& s : streams) {
    std::vector<std::uint8_t> one = encode_stream_plain(s);
    buf.insert(buf.end(), one.begin(), one.end());
  }
  return buf;
}

// The direct expansion against what the ABI hands the bridge.
void check_abi(MacroId id, const std::vector<TokenVec>& inputs, TokenSpan direct) {
  std::vector<std::uint8_t> in = buffer_of(inputs);
  TokenVec flat;
  for (const TokenVec& s : inputs) flat.insert(flat.end(), s.begin(), s.end());
  ZvOutput o = zv_expand(static_cast<std::uint32_t>(id), in.data(), in.size());
  fuzz::check(o.status == 0, "the ABI expands a well-formed buffer");
  Arena arena;
  auto back = fuzz::read_output(o.data, o.len, flat, arena);
  fuzz::check(back.has_value(), "the ABI's output buffer is one the bridge reads");
  fuzz::check(fuzz::same_tokens(*back, direct), "spliced output is the expansion itself");
  zv_free(o.data, o.len);
}

void check_host_tokens(TokenSpan out) {
  for (std::uint32_t i = 0; i < out.size();) {
    const Token& t = out[i];
    if (t.origin != kNoOrigin) {  // spliced: the host's own tree
      i = t.next(i);
      continue;
    }
    if (t.is_ident()) fuzz::check(plain_ascii_ident(t.text) || has_non_ascii(t.text), "built identifiers are valid");
    if (t.is_literal()) fuzz::check(one_literal(t.text), "built literals are one literal");
    ++i;
  }
}

// Each user expression, pattern and body is written out once: no input
// token comes back twice, except a future named by a plain identifier,
// which select uses by name.
void check_written_once(MacroId id, TokenSpan out, std::size_t input_size) {
  std::vector<std::uint8_t> seen(input_size, 0);
  bool select = id == MacroId::Select || id == MacroId::SelectBiased;
  for (const Token& t : out) {
    if (t.origin == kNoOrigin) continue;
    fuzz::check(t.origin < input_size, "an origin is an input index");
    if (seen[t.origin]++ && !(select && t.is_ident())) fuzz::fail("an input token is written twice");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  const MacroInfo& macro = kMacros[data[0] % kMacros.size()];
  const MacroId id = macro.id;
  const bool attribute = macro.streams == 2;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  // The attribute takes two streams: split at the first NUL byte.
  std::string_view first = rest, second;
  if (attribute) {
    std::size_t nul = rest.find('\0');
    if (nul == std::string_view::npos) {
      first = {};
      second = rest;
    } else {
      first = rest.substr(0, nul);
      second = rest.substr(nul + 1);
    }
  }
  Arena lex_arena;
  SourceMap map;
  LexResult l1 = lex(first, lex_arena, map);
  if (l1.error) return 0;
  bool invisible = false, changed = false;
  std::vector<TokenVec> inputs{fuzz::with_invisible_groups(l1.tokens, &changed)};
  invisible |= changed;
  if (attribute) {
    LexResult l2 = lex(second, lex_arena, map);
    if (l2.error) return 0;
    TokenVec item = fuzz::with_invisible_groups(l2.tokens, &changed);
    invisible |= changed;
    // Flat indices run on across both streams, as the bridge numbers them.
    for (Token& t : item) t.origin += static_cast<std::uint32_t>(inputs[0].size());
    inputs.push_back(std::move(item));
  }

  Arena a1;
  TokenVec out1 = expand(id, inputs, a1);
  fuzz::check(fuzz::well_formed(out1), "output groups nest");
  for (const Token& t : out1) fuzz::check(t.span < map.ranges.size(), "output spans are input spans");
  check_written_once(id, out1, inputs[0].size() + (inputs.size() > 1 ? inputs[1].size() : 0));
  check_host_tokens(out1);
  if (out1.size() > kMaxCheckedOutput) return 0;
  check_abi(id, inputs, out1);
  if (fuzz::starts_as_compile_error(out1)) {
    fuzz::check(fuzz::is_compile_error(out1), "an error is a compile-error expansion alone");
    return 0;
  }
  // Printed text has no invisible groups: what it reads as is another input.
  if (invisible) return 0;

  // The leading space keeps a printed `#!` from reading as a shebang line.
  std::string printed = " " + to_string(out1);
  Arena a3;
  SourceMap m3;
  LexResult re = lex(printed, a3, m3);
  fuzz::check(!re.error.has_value(), "output text lexes");
  TokenSpan toks = re.tokens;
  if (attribute) {
    auto err = syntax::parse_top_level(toks, a3, [](syntax::Parser& p) { return p.parse_file(); });
    fuzz::check(!err.has_value(), "test output parses as items");
  } else {
    auto err = syntax::parse_top_level(toks, a3, [](syntax::Parser& p) { return p.parse_expr() != nullptr; });
    fuzz::check(!err.has_value(), "output parses as an expression");
  }
  return 0;
}
