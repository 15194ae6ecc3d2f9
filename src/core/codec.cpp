#include "core/codec.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <stdexcept>
#include <string>

namespace zv {

namespace {

// Smallest encoded entry (a punct: kind, char, spacing, span).
constexpr std::size_t kMinEntry = 7;

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t len) : data_(data), len_(len) {}

  bool u8(std::uint8_t& v) {
    if (len_ - pos_ < 1) return false;
    v = data_[pos_++];
    return true;
  }
  bool u32(std::uint32_t& v) {
    if (len_ - pos_ < 4) return false;
    v = std::uint32_t{data_[pos_]} | std::uint32_t{data_[pos_ + 1]} << 8 | std::uint32_t{data_[pos_ + 2]} << 16 |
        std::uint32_t{data_[pos_ + 3]} << 24;
    pos_ += 4;
    return true;
  }
  bool text(std::string_view& v) {
    std::uint32_t n = 0;
    if (!u32(n) || len_ - pos_ < n) return false;
    v = std::string_view(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return true;
  }
  std::size_t remaining() const { return len_ - pos_; }

 private:
  const std::uint8_t* data_;
  std::size_t len_;
  std::size_t pos_ = 0;
};

// One stream; `flat` is the flat index of its first entry.
bool decode_stream(Reader& r, std::uint64_t& flat, TokenVec& out) {
  std::uint32_t count = 0;
  if (!r.u32(count)) return false;
  if (count > r.remaining() / kMinEntry) return false;
  out.reserve(count);
  // Ends (exclusive, in entries of this stream) of the groups still open;
  // an explicit stack, since inputs may nest very deeply.
  std::vector<std::uint32_t> ends;
  for (std::uint32_t i = 0; i < count; ++i) {
    while (!ends.empty() && ends.back() == i) ends.pop_back();
    if (flat >= kNoOrigin) return false;
    Token t;
    t.origin = static_cast<std::uint32_t>(flat++);
    std::uint8_t kind = 0;
    if (!r.u8(kind)) return false;
    switch (static_cast<EntryKind>(kind)) {
      case EntryKind::Ident:
        t.kind = TokKind::Ident;
        if (!r.u32(t.span) || !r.text(t.text) || t.text.empty()) return false;
        break;
      case EntryKind::Punct: {
        std::uint8_t ch = 0, spacing = 0;
        if (!r.u8(ch) || !r.u8(spacing) || !r.u32(t.span) || spacing > 1) return false;
        t.kind = TokKind::Punct;
        t.ch = static_cast<char>(ch);
        t.spacing = spacing ? Spacing::Joint : Spacing::Alone;
        break;
      }
      case EntryKind::Literal:
        t.kind = TokKind::Literal;
        if (!r.u32(t.span) || !r.text(t.text) || t.text.empty()) return false;
        break;
      case EntryKind::Group: {
        std::uint8_t delim = 0;
        if (!r.u8(delim) || delim > 3) return false;
        if (!r.u32(t.span) || !r.u32(t.span_open) || !r.u32(t.span_close) || !r.u32(t.len)) return false;
        t.kind = TokKind::Group;
        t.delim = static_cast<Delim>(delim);
        // The group must fit inside whatever encloses it.
        std::uint64_t end = std::uint64_t{i} + 1 + t.len;
        std::uint64_t limit = ends.empty() ? count : ends.back();
        if (end > limit) return false;
        if (t.len > 0) ends.push_back(static_cast<std::uint32_t>(end));
        break;
      }
      default:  // splices only ever travel outwards
        return false;
    }
    out.push_back(t);
  }
  return true;
}

// Sizes that the format holds in a u32, checked as the bridge checks its own.
std::uint32_t narrow(std::size_t n) {
  if (n > UINT32_MAX) throw std::length_error("macro output too large for the token buffer");
  return static_cast<std::uint32_t>(n);
}

// Writes into a buffer sized up front for the worst case (see encode), so
// that no write checks or grows it.
class Writer {
 public:
  explicit Writer(std::size_t capacity) : buf(capacity) {}
  // Overruns would be writes past the vector's storage, which the sanitizer
  // builds of the tests and fuzzers catch; texts are checked here too.
  void u8(std::uint8_t v) { buf[pos++] = v; }
  void ch(char c) { u8(static_cast<std::uint8_t>(c)); }
  void kind(EntryKind k) { u8(static_cast<std::uint8_t>(k)); }
  void u32(std::uint32_t v) {
    patch_u32(pos, v);
    pos += 4;
  }
  void patch_u32(std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) buf[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
  }
  void bytes(std::string_view s) {
    assert(buf.size() - pos >= s.size());
    std::memcpy(buf.data() + pos, s.data(), s.size());
    pos += s.size();
  }
  void text(std::string_view s) {
    u32(narrow(s.size()));
    bytes(s);
  }
  std::vector<std::uint8_t> finish() {
    buf.resize(pos);
    return std::move(buf);
  }
  std::vector<std::uint8_t> buf;
  std::size_t pos = 0;
};

// Deepest group nesting that one text run may hold.
constexpr std::uint32_t kMaxRunDepth = 32;

bool ascii_ident(std::string_view s) {
  auto start = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (s.empty() || !start(s[0])) return false;
  for (char c : s)
    if (!start(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

// Literal forms whose text lexes back as exactly that literal: a number
// without sign, point or exponent sign, and a plain string with the simple
// escapes. Anything else travels as an entry.
bool simple_literal(std::string_view s) {
  if (s.empty()) return false;
  if (s[0] >= '0' && s[0] <= '9') {
    for (char c : s)
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')) return false;
    return true;
  }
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

// For each entry, whether its whole tree may go into a text run: call-site
// spans only, no splice, and a form whose text rustc lexes back to the same
// token with the same spacing. A joint punctuation character needs a
// punctuation character after it at the same level (or, for `'`, an
// identifier: a lifetime); pairs that would open a comment are refused.
std::vector<std::uint8_t> runnable(TokenSpan toks) {
  std::size_t n = toks.size();
  // End of the group around each entry, and each group's nesting height,
  // found with an explicit stack.
  std::vector<std::uint32_t> level_end(n);
  std::vector<std::uint32_t> height(n, 0);
  {
    struct Level {
      std::uint32_t end;
      std::uint32_t group;
    };
    std::vector<Level> ends{{static_cast<std::uint32_t>(n), 0}};
    auto close = [&] {
      std::uint32_t g = ends.back().group;
      ends.pop_back();
      if (ends.size() > 1) height[ends.back().group] = std::max(height[ends.back().group], height[g] + 1);
    };
    for (std::size_t i = 0; i < n; ++i) {
      while (ends.back().end <= i) close();
      level_end[i] = ends.back().end;
      if (toks[i].is_group()) {
        height[i] = 1;
        ends.push_back({static_cast<std::uint32_t>(i + 1 + toks[i].len), static_cast<std::uint32_t>(i)});
      }
    }
    while (ends.size() > 1) close();
  }
  std::vector<std::uint8_t> ok(n, 0);
  // bad_after[i]: entries in [i, n) that may not go into a run.
  std::vector<std::uint32_t> bad_after(n + 1, 0);
  for (std::size_t i = n; i-- > 0;) {
    const Token& t = toks[i];
    bool good = t.origin == kNoOrigin && t.span == kCallSite;
    if (good) {
      switch (t.kind) {
        case TokKind::Ident:
          good = ascii_ident(t.text);
          break;
        case TokKind::Literal:
          good = simple_literal(t.text);
          break;
        case TokKind::Punct: {
          bool has_next = i + 1 < level_end[i] && ok[i + 1];
          const Token* next = has_next ? &toks[i + 1] : nullptr;
          if (t.ch == '\'') {
            good = t.spacing == Spacing::Joint && next && next->is_ident();
          } else if (t.spacing == Spacing::Joint) {
            good = next && next->is_punct() && next->ch != '\'' &&
                   !(t.ch == '/' && (next->ch == '/' || next->ch == '*')) && !(t.ch == '*' && next->ch == '/');
          }
          break;
        }
        case TokKind::Group:
          // rustc lexes nested groups recursively: deep ones stay entries.
          good = t.delim != Delim::None && t.span_open == kCallSite && t.span_close == kCallSite &&
                 height[i] <= kMaxRunDepth && bad_after[i + 1] == bad_after[i + 1 + t.len];
          break;
      }
    }
    ok[i] = good ? 1 : 0;
    bad_after[i] = bad_after[i + 1] + (good ? 0 : 1);
  }
  return ok;
}

// What the text just written ends with, for deciding on a space before the
// next token.
enum class Last : std::uint8_t { Nothing, Word, Literal, AlonePunct, JointPunct, Delimiter };

// Whether `t` written right after `last` would lex differently (merge with
// it, or make it joint). Spaces are written only there: every one is a token
// more for rustc's lexer. A word before `#`, `'` or a literal would be a
// prefix (`r#x`, `b'x'`, reserved ones); a literal keeps its space but
// before `,` `;`, so that `1.` or a suffix cannot form; `#` before a
// literal would be a guarded string.
bool needs_space(Last last, const Token& t) {
  switch (last) {
    case Last::Nothing:
    case Last::JointPunct:
    case Last::Delimiter:
      return false;
    case Last::Word:
      return t.kind == TokKind::Ident || t.kind == TokKind::Literal ||
             (t.kind == TokKind::Punct && (t.ch == '#' || t.ch == '\''));
    case Last::Literal:
      return !(t.kind == TokKind::Group || (t.kind == TokKind::Punct && (t.ch == ',' || t.ch == ';')));
    case Last::AlonePunct:
      // Not joint to a delimiter either: some hosts then show `=[`.
      return t.kind != TokKind::Ident;
  }
  return true;
}

// Appends the text of the whole trees [begin, end), such that rustc lexes it
// back to the same tokens with the same spacing; returns what it ends with.
Last run_text(TokenSpan toks, std::size_t begin, std::size_t end, Writer& out) {
  struct Close {
    std::size_t at;
    char ch;
  };
  std::vector<Close> closes;
  Last last = Last::Nothing;
  for (std::size_t i = begin; i <= end; ++i) {
    while (!closes.empty() && closes.back().at <= i) {
      out.ch(closes.back().ch);
      last = Last::Delimiter;
      closes.pop_back();
    }
    if (i == end) break;
    const Token& t = toks[i];
    if (needs_space(last, t)) out.ch(' ');
    switch (t.kind) {
      case TokKind::Ident:
        out.bytes(t.text);
        last = Last::Word;
        break;
      case TokKind::Literal:
        out.bytes(t.text);
        last = Last::Literal;
        break;
      case TokKind::Punct:
        out.ch(t.ch);
        last = t.spacing == Spacing::Joint ? Last::JointPunct : Last::AlonePunct;
        break;
      case TokKind::Group:
        out.ch(open_char(t.delim));
        last = Last::Delimiter;
        closes.push_back({i + 1 + t.len, close_char(t.delim)});
        break;
    }
  }
  return last;
}

std::vector<std::uint8_t> encode(TokenSpan toks, bool splices) {
  narrow(toks.size());  // bounds every entry count below
  // What a token takes at most as an entry, and as text in a run of its own
  // (a space before it, its text or delimiters, the run's parentheses).
  std::size_t capacity = 4, text_capacity = 0;
  for (const Token& t : toks) {
    capacity += t.is_group() ? 18 : t.is_punct() ? 7 : 9 + t.text.size();
    if (splices) text_capacity += 3 + (t.is_group() ? 2 : t.is_punct() ? 1 : t.text.size());
  }
  Writer w(capacity);
  Writer runs(text_capacity);
  w.u32(0);  // entry count, patched at the end
  struct Open {
    std::size_t end;         // token index just past the group
    std::size_t count_at;    // byte offset of its count field
    std::uint32_t written;   // entries written before its content
  };
  std::vector<Open> open;
  std::uint32_t written = 0;
  // Text runs go to the host only, next to splices.
  std::vector<std::uint8_t> ok = splices ? runnable(toks) : std::vector<std::uint8_t>();
  auto close_ended = [&](std::size_t i) {
    while (!open.empty() && open.back().end <= i) {
      w.patch_u32(open.back().count_at, written - open.back().written);
      open.pop_back();
    }
  };
  std::size_t i = 0;
  while (i < toks.size()) {
    const Token& t = toks[i];
    ++written;
    if (splices && t.origin != kNoOrigin) {
      w.kind(EntryKind::Splice);
      w.u32(t.origin);
      i = t.next(static_cast<std::uint32_t>(i));
      close_ended(i);
      continue;
    }
    if (splices && ok[i]) {
      // A maximal run of whole trees at this level.
      std::size_t end = open.empty() ? toks.size() : open.back().end;
      std::size_t j = i;
      while (j < end && ok[j]) j = toks[j].next(static_cast<std::uint32_t>(j));
      w.kind(EntryKind::Text);
      runs.ch('(');
      // A lone punctuation character right before the `)` would be joint
      // to it for some hosts, as before any delimiter (see needs_space).
      if (run_text(toks, i, j, runs) == Last::AlonePunct) runs.ch(' ');
      runs.ch(')');
      i = j;
      close_ended(i);
      continue;
    }
    switch (t.kind) {
      case TokKind::Ident:
        w.kind(EntryKind::Ident);
        w.u32(t.span);
        w.text(t.text);
        break;
      case TokKind::Punct:
        w.kind(EntryKind::Punct);
        w.u8(static_cast<std::uint8_t>(t.ch));
        w.u8(t.spacing == Spacing::Joint ? 1 : 0);
        w.u32(t.span);
        break;
      case TokKind::Literal:
        w.kind(EntryKind::Literal);
        w.u32(t.span);
        w.text(t.text);
        break;
      case TokKind::Group:
        w.kind(EntryKind::Group);
        w.u8(static_cast<std::uint8_t>(t.delim));
        w.u32(t.span);
        w.u32(t.span_open);
        w.u32(t.span_close);
        open.push_back({i + 1 + t.len, w.pos, written});
        w.u32(t.len);
        break;
    }
    ++i;
    close_ended(i);
  }
  close_ended(toks.size() + 1);
  w.patch_u32(0, written);
  if (!splices) return w.finish();
  // The output buffer: the runs' text, then the stream.
  std::vector<std::uint8_t> out(4 + runs.pos + w.pos);
  Writer head(4);
  head.u32(narrow(runs.pos));
  std::memcpy(out.data(), head.buf.data(), 4);
  if (runs.pos) std::memcpy(out.data() + 4, runs.buf.data(), runs.pos);
  std::memcpy(out.data() + 4 + runs.pos, w.buf.data(), w.pos);
  return out;
}

}  // namespace

std::optional<std::vector<TokenVec>> decode_streams(const std::uint8_t* data, std::size_t len) {
  if (data == nullptr && len != 0) return std::nullopt;
  Reader r(data, len);
  std::uint32_t streams = 0;
  if (!r.u32(streams)) return std::nullopt;
  // Each stream needs at least its count.
  if (streams > r.remaining() / 4) return std::nullopt;
  std::vector<TokenVec> out(streams);
  std::uint64_t flat = 0;
  for (TokenVec& s : out)
    if (!decode_stream(r, flat, s)) return std::nullopt;
  if (r.remaining() != 0) return std::nullopt;
  return out;
}

bool splices_intact(TokenSpan out, const std::vector<TokenVec>& inputs) {
  std::vector<std::size_t> firsts;  // flat index of each stream's first entry
  std::size_t total = 0;
  for (const TokenVec& s : inputs) {
    firsts.push_back(total);
    total += s.size();
  }
  for (std::uint32_t i = 0; i < out.size();) {
    const Token& t = out[i];
    if (t.origin == kNoOrigin) {
      ++i;
      continue;
    }
    if (t.origin >= total) return false;
    std::size_t k = std::upper_bound(firsts.begin(), firsts.end(), t.origin) - firsts.begin() - 1;
    TokenSpan stream = inputs[k];
    auto from = static_cast<std::uint32_t>(t.origin - firsts[k]);
    std::uint32_t end = t.next(i);
    if (end > out.size() || stream[from].next(from) - from != end - i) return false;
    for (std::uint32_t d = 0; d < end - i; ++d) {
      const Token &x = out[i + d], &y = stream[from + d];
      if (x.kind != y.kind || x.text != y.text || x.len != y.len || x.span != y.span || x.origin != y.origin)
        return false;
      if (x.kind == TokKind::Punct && (x.ch != y.ch || x.spacing != y.spacing)) return false;
      if (x.kind == TokKind::Group && (x.delim != y.delim || x.span_open != y.span_open || x.span_close != y.span_close))
        return false;
    }
    i = end;
  }
  return true;
}

std::vector<std::uint8_t> encode_output(TokenSpan toks) { return encode(toks, true); }
std::vector<std::uint8_t> encode_stream_plain(TokenSpan toks) { return encode(toks, false); }

}  // namespace zv
