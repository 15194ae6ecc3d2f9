// Attributes (`#[…]`, `#![…]`, doc comments arrive as `#[doc = "…"]`) and
// visibility.
#include "syntax/parser.h"

namespace zv::syntax {

bool Parser::peek_outer_attr() const {
  const Token* t = peek();
  if (!t || !t->is_punct('#')) return false;
  const Token* g = peek(1);
  return g && g->is_group(Delim::Bracket);
}

bool Parser::peek_inner_attr() const {
  const Token* t = peek();
  if (!t || !t->is_punct('#')) return false;
  const Token* bang = peek(1);
  const Token* g = peek(2);
  return bang && bang->is_punct('!') && g && g->is_group(Delim::Bracket);
}

bool Parser::parse_attr(bool inner) {
  bump();  // `#`
  if (inner) bump();  // `!`
  // What the item leaves in the brackets is the group's to report, after
  // any error outside it, as for any other group.
  GroupScope group(*this);
  bool args = false;
  return parse_attr_item(&args);
}

// A path, then nothing, a delimited group or `= value`; `unsafe(…)` wraps
// one. A `$m:meta` fragment is a whole item, a `$p:path` one its path.
bool Parser::parse_attr_item(bool* args) {
  DepthGuard depth(*this);
  if (!depth) return false;
  if (peek_group(Delim::None)) {
    {
      GroupScope fragment(*this);
      if (!parse_attr_item(args) || !expect_end()) return false;
    }
    return *args || parse_attr_args(args);
  }
  if (peek_keyword("unsafe") && peek(1) && peek(1)->is_group(Delim::Paren)) {
    bump();
    GroupScope wrapped(*this);
    *args = true;  // nothing may follow `unsafe(…)`
    bool inner_args = false;
    return parse_attr_item(&inner_args);
  }
  return parse_path(PathStyle::Mod) && parse_attr_args(args);
}

bool Parser::parse_attr_args(bool* args) {
  if (peek_op("::")) {
    bump();
    bump();
    expect_ident();  // the path stopped at this `::` for want of one
    return false;
  }
  if (peek_op("=")) {
    bump();
    *args = true;
    return parse_expr_r({}) != nullptr;
  }
  const Token* t = peek();
  if (t && t->is_group() && t->delim != Delim::None) {
    bump();
    *args = true;
  }
  return true;
}

bool Parser::parse_outer_attrs(Range* out) {
  std::uint32_t begin = cur_.pos;
  while (!failed() && peek_outer_attr()) {
    if (!parse_attr(false)) return false;
  }
  if (out) *out = range_from(begin);
  return !failed();
}

bool Parser::parse_inner_attrs(Range* out) {
  std::uint32_t begin = cur_.pos;
  while (!failed() && peek_inner_attr()) {
    if (!parse_attr(true)) return false;
  }
  if (out) *out = range_from(begin);
  return !failed();
}

// A `$vis` fragment of a declarative macro: empty, `pub` or `pub(…)`; an
// `$item` fragment that starts with `pub` holds more.
bool Parser::is_vis_fragment(std::uint32_t group) const {
  const Token& g = toks_[group];
  if (g.len == 0) return true;
  std::uint32_t end = group + 1 + g.len;
  if (!toks_[group + 1].is_ident("pub")) return false;
  std::uint32_t after = group + 2;
  if (after < end && toks_[after].is_group(Delim::Paren)) after = toks_[after].next(after);
  return after == end;
}

// `pub`, `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`.
// `pub (A, B)` in a tuple field is a type, not a scope.
bool Parser::parse_visibility(Range* out) {
  if (failed()) return false;
  std::uint32_t begin = cur_.pos;
  const Token* t = peek();
  if (t && t->is_group(Delim::None) && is_vis_fragment(cur_.pos)) {
    bump();
  } else if (peek_keyword("pub")) {
    bump();
    const Token* g = peek();
    if (g && g->is_group(Delim::Paren) && g->len >= 1) {
      const Token& first = toks_[cur_.pos + 1];
      bool scope = (g->len == 1 && (first.is_ident("crate") || first.is_ident("self") ||
                                    first.is_ident("super"))) ||
                   first.is_ident("in");
      if (scope) {
        GroupScope group(*this);
        if (eat_keyword("in")) {
          if (!parse_path(PathStyle::Mod)) return false;
        } else {
          bump();
        }
      }
    }
  }
  if (out) *out = range_from(begin);
  return !failed();
}

}  // namespace zv::syntax
