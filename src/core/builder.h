// Appends template tokens to an output stream.
//
//   Builder b(out, arena);
//   b.q("let mut"_q).ident(name).q("= __zorvane_crate::future::maybe_done("_q);
//   b.append(expr_tokens);
//   b.q(");"_q);
//
// `q` takes a template literal of core/template.h, read into tokens when
// the library is loaded. Delimiters may open in one call and close in a later
// one. Every token gets the builder's span.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/check.h"
#include "core/template.h"
#include "core/token.h"

namespace zv {

class Arena;

class Builder {
 public:
  Builder(TokenVec& out, Arena& arena, SpanId span = kCallSite)
      : out_(&out), arena_(arena), span_(span) {}
  // A builder that writes nothing and only counts the tokens it would
  // write (see `build`).
  explicit Builder(Arena& arena) : out_(nullptr), arena_(arena), span_(kCallSite) {}
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  // Fails the call if a group opened here is still open. Called when the
  // writing is done (`build` does), not by the destructor: a destructor
  // that throws ends the process wherever the builder sits in a container,
  // a member or a noexcept frame.
  void check_closed() const;

  // Inline so that a counting run adds up constants.
  Builder& q(Template tmpl) {
    if (out_) return write(tmpl);
    written_ += tmpl.tokens();
    return *this;
  }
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
  // A group with the delimiter and the three spans of `group`.
  Builder& open_like(const Token& group);
  Builder& close();
  // Verbatim copy of whole trees.
  Builder& append(TokenSpan toks) {
    if (out_) append_tokens(*out_, toks);
    written_ += toks.size();
    return *this;
  }

  Builder& set_span(SpanId span) { span_ = span; return *this; }

  // Tokens written so far (by a counting builder: that it would have written).
  std::size_t written() const { return written_; }

 private:
  Builder& write(Template tmpl);
  void copy_template(const Token* begin, const Token* end);
  // A new token of the output with this kind and span, for the caller to
  // fill in there: copying whole tokens in from the stack was the largest
  // single cost of writing an expansion.
  Token& add(TokKind kind, SpanId span) {
    ++written_;
    Token& tok = out_ ? out_->emplace_back() : scratch_;
    tok.kind = kind;
    tok.span = span;
    return tok;
  }
  Builder& open_group(Delim delim, SpanId span, SpanId span_open, SpanId span_close);

  TokenVec* out_;  // null: count only
  Arena& arena_;
  SpanId span_;
  std::size_t written_ = 0;
  Token scratch_;  // what a counting builder "writes"
  // Flat indices in *out_ of the groups still open.
  std::vector<std::uint32_t> open_;
};

// Runs `layout` (void(Builder&)) twice: first counting the tokens it writes,
// then into a vector reserved to exactly that many, so that a large
// expansion is written with one allocation. `layout` must write the same
// tokens both times (checked); only the second run touches the arena.
template <class Layout>
TokenVec build(Arena& arena, Layout&& layout) {
  std::size_t n;
  {
    Builder counter(arena);
    layout(counter);
    n = counter.written();
  }
  TokenVec out;
  out.reserve(n);
  {
    Builder b(out, arena);
    layout(b);
    b.check_closed();
  }
  internal_check(out.size() == n, "an expansion wrote another number of tokens than it counted");
  return out;
}

// Makes the identifier text prefix + decimal index in the arena.
std::string_view numbered_name(Arena& arena, std::string_view prefix, std::uint32_t index);

}  // namespace zv
