// Shared pieces of the fuzz targets: lexing input bytes and checking the
// shape of a compile-error expansion.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/token.h"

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
    i += 9;
  }
  return true;
}

inline bool starts_as_compile_error(TokenSpan out) {
  return out.size() >= 6 && out[0].is_punct(':') && out[2].is_ident("core") && out[5].is_ident("compile_error");
}

// Structural equality: kinds, texts, spacing, delimiters, lengths, spans.
inline bool same_tokens(TokenSpan a, TokenSpan b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Token& x = a[i];
    const Token& y = b[i];
    if (x.kind != y.kind || x.text != y.text || x.span != y.span || x.len != y.len) return false;
    if (x.kind == TokKind::Punct && (x.ch != y.ch || x.spacing != y.spacing)) return false;
    if (x.kind == TokKind::Group && (x.delim != y.delim || x.span_open != y.span_open || x.span_close != y.span_close))
      return false;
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

}  // namespace zv::fuzz
