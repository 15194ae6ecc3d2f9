// Appends template tokens to an output stream.
//
//   Builder b(out, arena);
//   b.q("let mut").ident(name).q("= __zorvane_crate::future::maybe_done(");
//   b.append(expr_tokens);
//   b.q(");");
//
// `q` reads a small template language: identifiers and keywords, lifetimes
// ('_, 'a), unsuffixed integers, "…" string literals, punctuation and the six
// delimiters. A run of punctuation characters is split greedily into Rust's
// operators (`::`, `=>`, `->`, `&=`, `>>`, `..=`, …); inside one operator
// every character is joint to the next and the last one is alone, so
// `Context<'_>|` is `>` alone then `|` alone. Delimiters may open in one
// call and close in a later one. Every token gets the builder's span.
// Identifiers and literals of a template are views into its text, which is
// not copied: pass string literals (or text that outlives the output).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/token.h"

namespace zv {

class Arena;

class Builder {
 public:
  Builder(TokenVec& out, Arena& arena, SpanId span = kCallSite)
      : out_(out), arena_(arena), span_(span) {}
  // Every group opened must have been closed.
  ~Builder() = default;

  Builder& q(std::string_view tmpl);
  Builder& ident(std::string_view text);
  Builder& ident(std::string_view text, SpanId span);
  // prefix + decimal index, e.g. ("_fut", 10) -> _fut10.
  Builder& numbered_ident(std::string_view prefix, std::uint32_t index);
  Builder& punct(char ch, Spacing spacing);
  Builder& punct(char ch, Spacing spacing, SpanId span);
  Builder& literal(std::string_view text);
  Builder& literal(std::string_view text, SpanId span);
  Builder& unsuffixed(std::uint32_t value);
  Builder& open(Delim delim);
  Builder& open(Delim delim, SpanId span);  // whole, open and close spans
  Builder& close();
  // Verbatim copy of whole trees.
  Builder& append(TokenSpan toks);

  SpanId span() const { return span_; }
  Builder& set_span(SpanId span) { span_ = span; return *this; }
  TokenVec& out() { return out_; }
  Arena& arena() { return arena_; }
  std::size_t depth() const { return open_.size(); }

 private:
  TokenVec& out_;
  Arena& arena_;
  // A template token whose text the template itself keeps alive.
  void push_view(TokKind kind, std::string_view text);

  SpanId span_;
  std::vector<std::uint32_t> open_;
};

// Makes the identifier text prefix + decimal index in the arena.
std::string_view numbered_name(Arena& arena, std::string_view prefix, std::uint32_t index);

}  // namespace zv
