// Shared pieces of the fuzz targets: checking invariants, comparing token
// arrays and reading back the core's output buffer as the bridge does.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "core/arena.h"
#include "core/codec.h"
#include "core/token.h"
#include "lexer/lexer.h"
#include "support/token_text.h"

namespace zv::fuzz {

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "invariant violated: %s\n", what);
  std::abort();
}

inline void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

// Nothing but `::core::compile_error!{"…"}` sequences.
inline bool is_compile_error(TokenSpan out) {
  std::size_t i = 0;
  if (out.empty()) return false;
  while (i < out.size()) {
    if (i + 9 > out.size()) return false;
    if (!out[i].is_punct(':') || out[i].spacing != Spacing::Joint) return false;
    if (!out[i + 1].is_punct(':') || !out[i + 2].is_ident("core")) return false;
    if (!out[i + 3].is_punct(':') || !out[i + 4].is_punct(':')) return false;
    if (!out[i + 5].is_ident("compile_error") || !out[i + 6].is_punct('!')) return false;
    if (!out[i + 7].is_group(Delim::Brace) || out[i + 7].len != 1 || !out[i + 8].is_literal()) return false;
    if (out[i + 8].text.size() < 2 || out[i + 8].text.front() != '"' || out[i + 8].text.back() != '"') return false;
    i += 9;
  }
  return true;
}

inline bool starts_as_compile_error(TokenSpan out) {
  return out.size() >= 6 && out[0].is_punct(':') && out[2].is_ident("core") && out[5].is_ident("compile_error");
}

// The same token text: kinds, texts, spacing, delimiters, lengths.
inline bool same_text(const Token& x, const Token& y) {
  if (x.kind != y.kind || x.text != y.text || x.len != y.len) return false;
  if (x.kind == TokKind::Punct && (x.ch != y.ch || x.spacing != y.spacing)) return false;
  if (x.kind == TokKind::Group && x.delim != y.delim) return false;
  return true;
}

inline bool same_text(TokenSpan a, TokenSpan b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same_text(a[i], b[i])) return false;
  return true;
}

// Structural equality: token text and every span.
inline bool same_tokens(TokenSpan a, TokenSpan b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Token& x = a[i];
    const Token& y = b[i];
    if (!same_text(x, y) || x.span != y.span) return false;
    if (x.kind == TokKind::Group && (x.span_open != y.span_open || x.span_close != y.span_close)) return false;
  }
  return true;
}

// Every group's content lies inside the group that holds it.
inline bool well_formed(TokenSpan toks) {
  std::vector<std::size_t> ends{toks.size()};
  for (std::size_t i = 0; i < toks.size(); ++i) {
    while (ends.back() <= i) ends.pop_back();
    const Token& t = toks[i];
    if (t.kind != TokKind::Group) continue;
    std::size_t end = i + 1 + t.len;
    if (end > ends.back()) return false;
    ends.push_back(end);
  }
  return true;
}

// Lexed text has no invisible groups, but rustc hands a macro's `$e:expr`
// and other fragments over as such. Here `$` right before a group makes that
// group invisible (the `$` is dropped). Origins are renumbered as flat
// indices; the result reports whether any group was changed.
inline TokenVec with_invisible_groups(TokenSpan in, bool* changed) {
  TokenVec out;
  out.reserve(in.size());
  *changed = false;
  std::vector<std::pair<std::size_t, std::size_t>> open;  // (input end, output index)
  auto close_ended = [&](std::size_t i) {
    while (!open.empty() && open.back().first <= i) {
      out[open.back().second].len = static_cast<std::uint32_t>(out.size() - open.back().second - 1);
      open.pop_back();
    }
  };
  for (std::size_t i = 0; i < in.size(); ++i) {
    close_ended(i);
    bool invisible = false;
    if (in[i].is_punct('$') && i + 1 < in.size() && in[i + 1].is_group() &&
        (open.empty() || i + 1 < open.back().first)) {
      invisible = true;
      *changed = true;
      ++i;
    }
    Token t = in[i];
    t.origin = static_cast<std::uint32_t>(out.size());
    if (invisible) t.delim = Delim::None;
    out.push_back(t);
    if (t.is_group()) open.push_back({i + 1 + in[i].len, out.size() - 1});
  }
  close_ended(in.size());
  return out;
}

// Reads an output buffer of the core (one stream, splices allowed) the way
// the bridge rebuilds it: a splice puts back the input tree at that flat
// index of `input`, group content included, and a text run is lexed, its
// tokens at the call site as the host's lexer gives them. nullopt where the
// bridge would reject the buffer. Texts point into `buf`, `input` or `arena`.
inline std::optional<TokenVec> read_output(const std::uint8_t* buf, std::size_t len, TokenSpan input,
                                           Arena& arena) {
  std::size_t pos = 0;
  auto u8 = [&](std::uint8_t& v) {
    if (len - pos < 1) return false;
    v = buf[pos++];
    return true;
  };
  auto u32 = [&](std::uint32_t& v) {
    if (len - pos < 4) return false;
    v = std::uint32_t{buf[pos]} | std::uint32_t{buf[pos + 1]} << 8 | std::uint32_t{buf[pos + 2]} << 16 |
        std::uint32_t{buf[pos + 3]} << 24;
    pos += 4;
    return true;
  };
  auto text = [&](std::string_view& v) {
    std::uint32_t n = 0;
    if (!u32(n) || len - pos < n || n == 0) return false;
    v = std::string_view(reinterpret_cast<const char*>(buf + pos), n);
    pos += n;
    return true;
  };
  // The runs' text, lexed at once as the host does: one parenthesized
  // group per run.
  std::string_view runs_text;
  std::uint32_t runs_len = 0;
  if (!u32(runs_len) || len - pos < runs_len) return std::nullopt;
  runs_text = std::string_view(reinterpret_cast<const char*>(buf + pos), runs_len);
  pos += runs_len;
  SourceMap map;
  LexResult runs = lex(runs_text, arena, map);
  if (runs.error) return std::nullopt;
  std::uint32_t next_run = 0;
  std::uint32_t total = 0;
  if (!u32(total)) return std::nullopt;
  TokenVec out;
  // Per open group: its index in `out` and the encoded entries still to read.
  struct Open {
    std::size_t at;
    std::uint32_t left;
  };
  std::vector<Open> open{{SIZE_MAX, total}};
  while (true) {
    while (open.back().left == 0) {
      Open done = open.back();
      open.pop_back();
      if (open.empty()) {
        if (pos != len || next_run != runs.tokens.size()) return std::nullopt;
        return out;
      }
      out[done.at].len = static_cast<std::uint32_t>(out.size() - done.at - 1);
    }
    --open.back().left;
    std::uint8_t kind = 0;
    if (!u8(kind)) return std::nullopt;
    Token t;
    switch (static_cast<EntryKind>(kind)) {
      case EntryKind::Ident:
        t.kind = TokKind::Ident;
        if (!u32(t.span) || !text(t.text)) return std::nullopt;
        out.push_back(t);
        break;
      case EntryKind::Punct: {
        std::uint8_t ch = 0, spacing = 0;
        if (!u8(ch) || !u8(spacing) || !u32(t.span) || spacing > 1) return std::nullopt;
        if (kPunctChars.find(static_cast<char>(ch)) == std::string_view::npos)
          return std::nullopt;
        t.kind = TokKind::Punct;
        t.ch = static_cast<char>(ch);
        t.spacing = spacing ? Spacing::Joint : Spacing::Alone;
        out.push_back(t);
        break;
      }
      case EntryKind::Literal:
        t.kind = TokKind::Literal;
        if (!u32(t.span) || !text(t.text)) return std::nullopt;
        out.push_back(t);
        break;
      case EntryKind::Group: {
        std::uint8_t delim = 0;
        std::uint32_t inside = 0;
        if (!u8(delim) || delim > 3 || !u32(t.span) || !u32(t.span_open) || !u32(t.span_close) || !u32(inside))
          return std::nullopt;
        if (inside > open.back().left) return std::nullopt;
        open.back().left -= inside;
        t.kind = TokKind::Group;
        t.delim = static_cast<Delim>(delim);
        out.push_back(t);
        open.push_back({out.size() - 1, inside});
        break;
      }
      case EntryKind::Splice: {
        std::uint32_t at = 0;
        if (!u32(at) || at >= input.size()) return std::nullopt;
        TokenSpan tree = input.subspan(at, input[at].next(at) - at);
        out.insert(out.end(), tree.begin(), tree.end());
        break;
      }
      case EntryKind::Text: {
        if (next_run >= runs.tokens.size() || !runs.tokens[next_run].is_group(Delim::Paren)) return std::nullopt;
        const Token& run = runs.tokens[next_run];
        for (std::uint32_t k = next_run + 1; k <= next_run + run.len; ++k) {
          Token x = runs.tokens[k];
          x.span = x.span_open = x.span_close = kCallSite;
          x.origin = kNoOrigin;
          out.push_back(x);
        }
        next_run = run.next(next_run);
        break;
      }
      default:
        return std::nullopt;
    }
  }
}

}  // namespace zv::fuzz
