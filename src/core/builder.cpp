/*
 * Appends tokens to a flat output in which a group is one token followed by its content. With no
 * output, add hands back a scratch token and only the count advances, so one layout can first be
 * measured and then written. Open groups are kept as a stack of indices shared by templates and
 * direct calls, which lets a group open in one call and close in a later one.
 */
#include "core/builder.h"

#include <type_traits>

#include "core/arena.h"

namespace zv {

// See check_closed.
static_assert(std::is_nothrow_destructible_v<Builder>);

// Digits come out lowest first and are copied in reverse: 10 yields '0', '1' and is stored as
// "10". Ten places hold the largest 32-bit value, and the loop runs once even for 0, giving "0".
std::string_view numbered_name(Arena& arena, std::string_view prefix, std::uint32_t index) {
  char digits[10];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + index % 10);
    index /= 10;
  } while (index != 0);
  char* p = static_cast<char*>(arena.allocate(prefix.size() + n, 1));
  for (std::size_t i = 0; i < prefix.size(); ++i) p[i] = prefix[i];
  for (std::size_t i = 0; i < n; ++i) p[prefix.size() + i] = digits[n - 1 - i];
  return {p, prefix.size() + n};
}

// Out of line: inlined into every `build`, it cost the largest expansions a
// few percent.
void Builder::check_closed() const {
  internal_check(open_.empty(), "an expansion opened a group and did not close it");
}

// Reached from q only when there is an output. Group tokens go through open instead of being
// copied, so that their length is set by close. For `f(x)` the boundaries are an open at 1 and a
// close at 3: f is copied, the group opened, x copied, the group closed.
Builder& Builder::write(Template t) {
  const tmpl::Compiled& c = t.compiled();
  // Never so for the library's own templates: a test reads them all.
  internal_check(c.rejected == nullptr, "a template of the expansion cannot be lexed");
  std::uint32_t from = 0;
  for (std::uint32_t k = 0; k < c.boundary_count; ++k) {
    const tmpl::Boundary& edge = c.boundaries[k];
    copy_template(c.tokens + from, c.tokens + edge.at);
    if (edge.opens) {
      open(c.tokens[edge.at].delim);
      from = edge.at + 1;
    } else {
      close();
      // A close has no token of its own, so nothing is skipped here.
      from = edge.at;
    }
  }
  copy_template(c.tokens + from, c.tokens + c.token_count);
  return *this;
}

void Builder::copy_template(const Token* begin, const Token* end) {
  const std::size_t first = out_->size();
  out_->insert(out_->end(), begin, end);
  // These tokens bypass add, which otherwise keeps the count.
  written_ += static_cast<std::size_t>(end - begin);
  // Compiled tokens carry the call site.
  if (span_ == kCallSite) return;
  for (std::size_t i = first; i < out_->size(); ++i) {
    Token& tok = (*out_)[i];
    tok.span = span_;
    if (tok.is_group()) tok.span_open = tok.span_close = span_;
  }
}

Builder& Builder::ident(std::string_view text) { return ident(text, span_); }

Builder& Builder::ident(std::string_view text, SpanId span) {
  // The reference points into the output vector, so it must be filled in before the next append
  // can move the tokens.
  Token& tok = add(TokKind::Ident, span);
  // The caller's text may be a temporary; the output must outlive it.
  if (out_) tok.text = arena_.store(text);
  return *this;
}

Builder& Builder::numbered_ident(std::string_view prefix, std::uint32_t index) {
  Token& tok = add(TokKind::Ident, span_);
  if (out_) tok.text = numbered_name(arena_, prefix, index);
  return *this;
}

Builder& Builder::punct(char ch, Spacing spacing) { return punct(ch, spacing, span_); }

Builder& Builder::punct(char ch, Spacing spacing, SpanId span) {
  Token& tok = add(TokKind::Punct, span);
  tok.ch = ch;
  tok.spacing = spacing;
  return *this;
}

Builder& Builder::literal(std::string_view text) { return literal(text, span_); }

Builder& Builder::literal(std::string_view text, SpanId span) {
  Token& tok = add(TokKind::Literal, span);
  if (out_) tok.text = arena_.store(text);
  return *this;
}

Builder& Builder::unsuffixed(std::uint32_t value) {
  Token& tok = add(TokKind::Literal, span_);
  if (out_) tok.text = numbered_name(arena_, "", value);
  return *this;
}

Builder& Builder::open(Delim delim) { return open(delim, span_); }

Builder& Builder::open(Delim delim, SpanId span) { return open_group(delim, span, span, span); }

Builder& Builder::open_like(const Token& group) {
  return open_group(group.delim, group.span, group.span_open, group.span_close);
}

Builder& Builder::open_group(Delim delim, SpanId span, SpanId span_open, SpanId span_close) {
  // A counting builder needs no group ends.
  if (out_) open_.push_back(static_cast<std::uint32_t>(out_->size()));
  Token& tok = add(TokKind::Group, span);
  tok.delim = delim;
  tok.span_open = span_open;
  tok.span_close = span_close;
  return *this;
}

// The length covers nested content too: a group at index 1 with the output at size 5 gets 3.
Builder& Builder::close() {
  if (!out_) return *this;
  internal_check(!open_.empty(), "an expansion closed a group it did not open");
  const std::uint32_t at = open_.back();
  open_.pop_back();
  (*out_)[at].len = static_cast<std::uint32_t>(out_->size() - at - 1);
  return *this;
}

}  // namespace zv
