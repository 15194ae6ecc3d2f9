#include "core/text_run.h"

#include <array>
#include <cstring>
#include <vector>

#include "core/check.h"

namespace zv {

namespace {

// Deepest group nesting that one run may hold: the host lexes nested groups
// recursively, so deep ones stay entries.
constexpr std::uint32_t kMaxRunDepth = 32;

constexpr int kRunClasses = 16;

constexpr RunClass with_joint(RunClass shape) {
  return static_cast<RunClass>(static_cast<std::uint8_t>(shape) | static_cast<std::uint8_t>(RunClass::Joint));
}
constexpr RunClass without_joint(RunClass c) {
  return static_cast<RunClass>(static_cast<std::uint8_t>(c) & ~static_cast<std::uint8_t>(RunClass::Joint));
}

constexpr std::uint64_t kEachByte = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// For bytes below 0x80: sets the high bit of each byte that is >= lo, or
// <= hi. No byte carries into the next.
constexpr std::uint64_t at_least(std::uint64_t v, std::uint8_t lo) { return v + kEachByte * (0x80 - lo); }
constexpr std::uint64_t at_most(std::uint64_t v, std::uint8_t hi) { return ~(v + kEachByte * (0x7f - hi)); }

// Whether each of the eight bytes is an ASCII letter, digit or `_`.
constexpr bool word_bytes(std::uint64_t v) {
  if (v & kHighBits) return false;
  std::uint64_t folded = v | kEachByte * 0x20;  // letters to lower case
  std::uint64_t letter = at_least(folded, 'a') & at_most(folded, 'z');
  std::uint64_t digit = at_least(v, '0') & at_most(v, '9');
  std::uint64_t underscore = at_least(v, '_') & at_most(v, '_');
  return ((letter | digit | underscore) & kHighBits) == kHighBits;
}

std::uint64_t load(const char* p, std::size_t n) {
  std::uint64_t v = 0;
  std::memcpy(&v, p, n);
  return v;
}

// Whether every character of `s` is an ASCII letter, digit or `_`. Eight
// at a time: identifiers are the commonest tokens, and a loop per character
// mispredicts its exit on each. Short texts are read as overlapping words,
// never past their end (a character read twice is checked twice).
bool word_chars(std::string_view s) {
  const char* p = s.data();
  std::size_t n = s.size();
  if (n >= 8) {
    const char* last = p + n - 8;
    for (; p < last; p += 8)
      if (!word_bytes(load(p, 8))) return false;
    return word_bytes(load(last, 8));
  }
  if (n >= 4) return word_bytes(load(p, 4) | load(p + n - 4, 4) << 32);
  if (n == 0) return true;
  std::uint64_t v = load(p, 1) | load(p + n / 2, 1) << 8 | load(p + n - 1, 1) << 16;
  return word_bytes(v | v << 24 | v << 48);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool ascii_ident(std::string_view s) { return !s.empty() && !is_digit(s[0]) && word_chars(s); }

// Literal forms whose text lexes back as exactly that literal: a number
// without sign, point or exponent sign, and a plain string with the simple
// escapes. Anything else travels as an entry.
bool simple_literal(std::string_view s) {
  if (s.empty()) return false;
  if (is_digit(s[0])) return word_chars(s);
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return false;
  for (std::size_t k = 1; k + 1 < s.size(); ++k) {
    char c = s[k];
    if (c == '"' || c == '\r') return false;
    if (c == '\\') {
      if (k + 2 >= s.size()) return false;
      char e = s[++k];
      if (e != 'n' && e != 't' && e != 'r' && e != '0' && e != '\\' && e != '"' && e != '\'') return false;
    }
  }
  return true;
}

// The class of each punctuation character when alone.
constexpr auto kPunctShape = [] {
  std::array<RunClass, 256> shape{};
  shape.fill(RunClass::OtherPunct);
  shape['#'] = shape['\''] = RunClass::PrefixPunct;
  shape[','] = shape[';'] = RunClass::SeparatorPunct;
  return shape;
}();

RunClass punct_class(const Token& t) {
  RunClass shape = kPunctShape[static_cast<std::uint8_t>(t.ch)];
  return t.spacing == Spacing::Joint ? with_joint(shape) : shape;
}

// Whether joint punctuation `t` keeps its spacing in text when `next`, a
// run token at the same level, follows it: `'` needs an identifier (a
// lifetime), the rest a punctuation character, and pairs that would open a
// comment are refused.
bool joins(const Token& t, const Token& next) {
  if (t.ch == '\'') return next.is_ident();
  return next.is_punct() && next.ch != '\'' && !(t.ch == '/' && (next.ch == '/' || next.ch == '*')) &&
         !(t.ch == '*' && next.ch == '/');
}

// A group still open while classifying.
struct OpenGroup {
  std::uint32_t end;     // index just past it
  std::uint32_t at;      // index of its own entry
  std::uint32_t height;  // deepest nesting of the groups inside it so far
  bool clean;            // its own spans and delimiters, and every tree so far, fit a run
                         // (kept up to date only while it is not the innermost)
};

constexpr std::uint32_t kNothing = UINT32_MAX;

// Whether a token of class `next` written right after text of class `last`
// would lex differently (merge with it, or make it joint). Spaces are
// written only there: every one is a token more for the host's lexer. A
// word before `#`, `'` or a literal would be a prefix (`r#x`, `b'x'`,
// reserved ones); a literal keeps its space but before `,` `;`, so that
// `1.` or a suffix cannot form; `#` before a literal would be a guarded
// string. Joint punctuation and delimiters need none after them.
constexpr bool needs_space(RunClass last, RunClass next) {
  RunClass shape = without_joint(next);
  switch (last) {
    case RunClass::Word:
      return shape == RunClass::Word || shape == RunClass::Literal || shape == RunClass::PrefixPunct;
    case RunClass::Literal:
      return shape != RunClass::Group && shape != RunClass::SeparatorPunct;
    case RunClass::PrefixPunct:
    case RunClass::SeparatorPunct:
    case RunClass::OtherPunct:
      // Not joint to a delimiter either: some hosts then show `=[`.
      return shape != RunClass::Word;
    default:
      return false;
  }
}

// needs_space as one bit per pair: the run loop's only spacing branch.
constexpr auto kSpaceBefore = [] {
  std::array<std::uint16_t, kRunClasses> mask{};
  for (int last = 0; last < kRunClasses; ++last)
    for (int next = 1; next < kRunClasses; ++next)
      if (needs_space(static_cast<RunClass>(last), static_cast<RunClass>(next))) mask[last] |= 1u << next;
  return mask;
}();

}  // namespace

// One pass, keeping the open groups on an explicit stack (inputs may nest
// very deeply). A group's class is known when it closes; joint punctuation
// waits for the token after it.
EncodedBounds classify_runs(TokenSpan toks, RunClass* classes) {
  const auto n = static_cast<std::uint32_t>(toks.size());
  std::size_t text_bytes = 0;
  // The innermost open group lives in locals, out of the stack of the
  // others; the outermost is the stream itself, which never closes.
  OpenGroup top{n, 0, 0, true};
  bool clean = true;
  std::vector<OpenGroup> outer;
  outer.reserve(kMaxRunDepth);
  std::uint32_t pending = kNothing;  // first of the joint punctuation waiting for its next token

  auto set = [&](std::uint32_t i, RunClass c) {
    classes[i] = c;
    clean &= c != RunClass::None;
  };
  // Classifies the waiting punctuation, which toks[i] follows at the same
  // level, as a run token if `next_ok`.
  auto settle = [&](std::uint32_t i, bool next_ok) {
    if (pending == kNothing) return;
    for (std::uint32_t j = i; j-- > pending;) {
      next_ok = next_ok && joins(toks[j], toks[j + 1]);
      set(j, next_ok ? punct_class(toks[j]) : RunClass::None);
    }
    pending = kNothing;
  };
  auto close_group = [&] {
    std::uint32_t height = top.height + 1;
    bool fits = clean && height <= kMaxRunDepth;
    std::uint32_t at = top.at;
    top = outer.back();
    outer.pop_back();
    clean = top.clean;
    set(at, fits ? RunClass::Group : RunClass::None);
    if (height > top.height) top.height = height;
  };

  for (std::uint32_t i = 0; i < n;) {
    if (top.end <= i) {
      settle(i, false);
      do close_group();
      while (top.end <= i);
    }
    const Token& t = toks[i];
    text_bytes += t.text.size();
    if (t.origin != kNoOrigin) {  // a splice: its content is the host's own
      settle(i, false);
      set(i, RunClass::None);
      i = t.next(i);
      continue;
    }
    bool call_site = t.span == kCallSite;
    RunClass c = RunClass::None;
    switch (t.kind) {
      case TokKind::Ident:
        if (call_site && ascii_ident(t.text)) c = RunClass::Word;
        break;
      case TokKind::Literal:
        if (call_site && simple_literal(t.text)) c = RunClass::Literal;
        break;
      case TokKind::Punct:
        if (call_site && t.spacing == Spacing::Joint) {
          if (pending == kNothing) pending = i;
          ++i;
          continue;
        }
        if (call_site && t.ch != '\'') c = punct_class(t);  // a lone `'` is no lifetime
        break;
      case TokKind::Group:
        settle(i, false);
        top.clean = clean;
        outer.push_back(top);
        top = {i + 1 + t.len, i, 0, true};
        clean = call_site && t.delim != Delim::None && t.span_open == kCallSite && t.span_close == kCallSite;
        ++i;
        continue;
    }
    settle(i, c != RunClass::None);
    set(i, c);
    ++i;
  }
  settle(n, false);
  while (!outer.empty()) close_group();
  // A token takes at most 18 bytes and its text as an entry (a group, or
  // an identifier with its length), and as text in a run of its own a space
  // before it, its text or delimiters, the run's parentheses and a space
  // before the closing one.
  return {5 * std::size_t{n} + text_bytes, 4 + 18 * std::size_t{n} + text_bytes};
}

bool needs_space_before_delimiter(RunClass last) { return needs_space(last, RunClass::Group); }

RunClass write_run(TokenSpan toks, const RunClass* classes, std::uint32_t begin, std::uint32_t end,
                   ByteWriter& writer) {
  ByteWriter out = writer;  // a local copy stays in registers
  // The groups open in the run: at most kMaxRunDepth, as classified.
  struct Close {
    std::uint32_t at;
    char ch;
  };
  std::array<Close, kMaxRunDepth> closes;
  std::size_t open = 0;
  RunClass last = RunClass::None;
  for (std::uint32_t i = begin; i < end; ++i) {
    for (; open > 0 && closes[open - 1].at == i; --open) {
      out.ch(closes[open - 1].ch);
      last = RunClass::Group;
    }
    const Token& t = toks[i];
    RunClass c = classes[i];
    out.ch_if(' ', kSpaceBefore[static_cast<std::uint8_t>(last)] >> static_cast<std::uint8_t>(c) & 1);
    last = c;
    switch (c) {
      case RunClass::Word:
      case RunClass::Literal:
        out.bytes(t.text);
        break;
      case RunClass::Group:
        out.ch(open_char(t.delim));
        internal_check(open < kMaxRunDepth, "a text run nests deeper than its classification allows");
        closes[open++] = {i + 1 + t.len, close_char(t.delim)};
        break;
      default:
        internal_check(c != RunClass::None, "a text run holds a token classified as an entry");
        out.ch(t.ch);
        break;
    }
  }
  for (; open > 0; --open) {
    out.ch(closes[open - 1].ch);
    last = RunClass::Group;
  }
  writer = out;
  return last;
}

}  // namespace zv
