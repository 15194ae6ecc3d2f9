// Paths: `a::b`, `::a`, `Vec::<u8>::new`, `Vec<u8>`, `Fn(A) -> B`,
// `<T>::x`, `<T as Trait>::x`; and the `>` helpers that the type and
// generics rules share.
#include "core/arena.h"
#include "syntax/parser.h"

namespace zv::syntax {

bool Parser::peek_generic_open(std::uint32_t n) const {
  return peek_punct("<", n) && !peek_op("<=", n);
}

bool Parser::eat_gt() {
  const Token* t = peek();
  if (!t || !t->is_punct('>')) return false;
  bump();
  return true;
}

bool Parser::expect_gt() {
  if (eat_gt()) return true;
  expect_op(">");
  return false;
}

bool Parser::peek_path_start() const {
  const Token* t = peek();
  if (!t) return false;
  if (t->is_punct('<')) return peek_generic_open();
  if (peek_punct("::")) return true;
  if (!t->is_ident()) return false;
  return is_path_keyword(*t) || peek_ident();
}

// A path segment: an identifier (or `self`, `super`, `crate`, `Self`), then
// the generic arguments its style allows.
bool Parser::parse_path_segment(PathStyle style) {
  const Token* t = peek();
  if (t && is_path_keyword(*t)) {
    bump();
  } else if (!expect_ident()) {
    return false;
  }
  if (style == PathStyle::Mod) return true;
  if (style == PathStyle::Type) {
    t = peek();
    // `Foo<-1>` opens arguments too; `<=` never does.
    if (peek_generic_open()) return parse_generic_args();
    if (peek_group(Delim::Paren)) return parse_paren_args();
  }
  if (peek_punct("::") && peek_generic_open(2)) {
    bump();
    bump();
    return parse_generic_args();
  }
  return true;
}

// `(A, B) -> C` after `Fn`, `FnMut`, `FnOnce` and the like.
bool Parser::parse_paren_args() {
  {
    GroupScope group(*this);
    if (!comma_list([this] { return parse_type(); })) return false;
  }
  return parse_fn_ptr_ret();
}

// More segments: `::` followed by an identifier (a `::<` was taken by the
// segment before).
bool Parser::parse_path_tail(PathStyle style, std::uint32_t* segments, bool* args) {
  for (;;) {
    if (!peek_punct("::")) break;
    const Token* n = peek(2);
    if (!n || !n->is_ident()) break;
    bump();
    bump();
    std::uint32_t seg = cur_.pos;
    if (!parse_path_segment(style)) return false;
    if (args && cur_.pos != seg + 1) *args = true;
    if (segments) ++*segments;
  }
  return !failed();
}

bool Parser::parse_path(PathStyle style, bool* single_ident) {
  if (single_ident) *single_ident = false;
  if (failed()) return false;
  const Token* t = peek();
  if (t && t->is_group(Delim::None)) {
    // A `$p:path` fragment: the whole path.
    DepthGuard depth(*this);
    if (!depth) return false;
    GroupScope fragment(*this);
    return parse_path(style, single_ident) && expect_end();
  }
  bool plain = true;
  if (t && t->is_punct('<')) {
    // Qualified: `<T>::x` or `<T as Trait>::x`.
    plain = false;
    bump();
    if (!parse_type()) return false;
    if (eat_keyword("as") && !parse_path(PathStyle::Type)) return false;
    if (!expect_gt()) return false;
    if (!expect_op("::")) return false;
  } else if (peek_punct("::")) {
    plain = false;
    bump();
    bump();
  }
  t = peek();
  bool keyword_first = t && is_path_keyword(*t);
  std::uint32_t before = cur_.pos;
  if (!parse_path_segment(style)) return false;
  std::uint32_t segments = 1;
  bool args = cur_.pos != before + 1;
  if (!parse_path_tail(style, &segments, &args)) return false;
  if (single_ident) *single_ident = plain && segments == 1 && !args && !keyword_first;
  return true;
}

}  // namespace zv::syntax
