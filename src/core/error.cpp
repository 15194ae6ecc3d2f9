/*
 * Builds the errors of a macro call and renders them as tokens that make the Rust compiler report
 * them. Errors start from one span or a range of trees, and combine joins several into one list
 * whose order is kept in the output. Each message carries the tag of the thread that made it, and
 * append_compile_error compares that tag with its own thread before using the spans.
 */
#include "core/error.h"

#include <cstdio>
#include <utility>

#include "core/arena.h"

namespace zv {

const void* current_thread_tag() {
  static thread_local const char tag = 0;
  return &tag;
}

Error Error::at(SpanId span, std::string text) {
  Error e;
  e.messages.push_back(Message{std::move(text), span, span, current_thread_tag()});
  return e;
}

Error Error::over(TokenSpan trees, std::string text) {
  if (trees.empty()) return at(kCallSite, std::move(text));
  Error e;
  SpanId start = trees[0].span;
  // The end is the last top-level tree, not the last token: for `a (b c)`, stored flat as a,
  // group, b, c, it is the group at index 1.
  SpanId end = trees[last_tree(trees)].span;
  e.messages.push_back(Message{std::move(text), start, end, current_thread_tag()});
  return e;
}

void Error::combine(Error other) {
  for (Message& m : other.messages) messages.push_back(std::move(m));
}

namespace {

Token punct(char ch, Spacing spacing, SpanId span) {
  Token t;
  t.kind = TokKind::Punct;
  t.ch = ch;
  t.spacing = spacing;
  t.span = span;
  return t;
}

Token ident(std::string_view text, SpanId span) {
  Token t;
  t.kind = TokKind::Ident;
  t.text = text;
  t.span = span;
  return t;
}

}  // namespace

void append_compile_error(const Error& err, TokenVec& out, Arena& arena) {
  const void* here = current_thread_tag();
  for (const Message& m : err.messages) {
    // Span ids are only meaningful on the thread that recorded them.
    const bool local = m.thread == here;
    const SpanId start = local ? m.start : kCallSite;
    const SpanId end = local ? m.end : kCallSite;
    out.push_back(punct(':', Spacing::Joint, start));
    out.push_back(punct(':', Spacing::Alone, start));
    out.push_back(ident("core", start));
    out.push_back(punct(':', Spacing::Joint, start));
    out.push_back(punct(':', Spacing::Alone, start));
    out.push_back(ident("compile_error", start));
    out.push_back(punct('!', Spacing::Alone, start));
    Token group;
    group.kind = TokKind::Group;
    group.delim = Delim::Brace;
    // Tokens are stored flat, so the length of 1 covers the literal pushed right after the group.
    group.len = 1;
    group.span = group.span_open = group.span_close = end;
    out.push_back(group);
    Token lit;
    lit.kind = TokKind::Literal;
    // A token's text is only a view, so the arena must hold the quoted string and outlive `out`.
    lit.text = arena.store(quote_string_literal(m.text));
    lit.span = end;
    out.push_back(lit);
  }
}

std::string quote_string_literal(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  for (char c : value) {
    // Plain char may be signed; without this cast a UTF-8 byte such as 0xC3 could compare below
    // 0x20 and be escaped.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (u < 0x20 || u == 0x7f) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", u);
          out += buf;
        } else {
          out += c;  // printable ASCII and UTF-8 bytes verbatim
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace zv
