// Types: paths, references, raw pointers, slices, arrays, tuples, `!`, `_`,
// `impl`/`dyn` bounds, `fn` pointers, `for<'a>` binders, macro types and
// invisible groups.
#include "syntax/parser.h"

namespace zv::syntax {

bool Parser::peek_type_start() const {
  const Token* t = peek();
  if (!t) return false;
  switch (t->kind) {
    case TokKind::Group:
      return t->delim != Delim::Brace;
    case TokKind::Punct:
      return t->ch == '&' || t->ch == '*' || t->ch == '!' || peek_path_start();
    case TokKind::Literal:
      return false;
    case TokKind::Ident:
      return t->is_ident("_") || t->is_ident("impl") || t->is_ident("dyn") || t->is_ident("fn") ||
             t->is_ident("unsafe") || t->is_ident("extern") || t->is_ident("for") || peek_path_start();
  }
  return false;
}

// The flag says whether a `+` after the type may be read as further bounds or is left to the
// caller.
bool Parser::parse_type() { return parse_type_r(true); }
bool Parser::parse_type_no_bounds() { return parse_type_r(false); }

// Nested types come back through here, so each level takes its own DepthGuard; when that converts
// to false, parse_type_inner is not entered.
bool Parser::parse_type_r(bool allow_plus) {
  if (failed()) return false;
  DepthGuard depth(*this);
  return depth && parse_type_inner(allow_plus);
}

bool Parser::parse_type_inner(bool allow_plus) {
  const Token* t = peek();
  if (!t) {
    fail("expected type");
    return false;
  }
  if (t->is_group()) return type_group(allow_plus);
  if (t->is_punct('&')) return type_ref();
  if (t->is_punct('*')) return type_raw_ptr();
  if (t->is_punct('!') || t->is_ident("_")) {
    bump();
    return true;
  }
  if ((t->is_ident("impl") || t->is_ident("dyn")) && !peek_punct("::", 1)) {
    bump();
    if (allow_plus) return parse_bounds();
    if (!parse_bound()) return false;
    // rustc reads the bounds of `&dyn A + B` and refuses them.
    if (peek_op("+")) {
      fail_at(t->span, "ambiguous `+` in a type");
      return false;
    }
    return true;
  }
  if (t->is_ident("unsafe") && peek_punct("<", 1)) {
    const std::uint32_t begin = cur_.pos;
    bump();  // an unstable unsafe binder: `unsafe<'a> &'a u8`, which takes no bounds
    return parse_generic_params() && parse_type_r(true) && no_bounds_after(begin, true);
  }
  if (t->is_ident("fn") || t->is_ident("unsafe") || t->is_ident("extern")) return parse_fn_ptr_type();
  if (t->is_ident("for") && peek_punct("<", 1)) return type_after_binder(allow_plus);
  if (peek_path_start()) return type_path(allow_plus);
  fail("expected type");
  return false;
}

// `+ Bounds` after a type that may start a trait object, where allowed.
bool Parser::type_more_bounds(bool allow_plus) {
  if (!allow_plus || !peek_op("+")) return true;
  bump();
  return parse_bounds();
}

bool Parser::type_fragment_has_bounds(std::uint32_t group) const {
  int angles = 0;
  const Token* prev = nullptr;
  return fragment_top_has(group, [&](const Token& t) {
    const bool arrow = prev && prev->is_punct('-') && prev->spacing == Spacing::Joint && t.is_punct('>');
    prev = &t;
    if (t.is_punct('<')) {
      ++angles;
    } else if (t.is_punct('>') && !arrow && angles > 0) {
      --angles;
    }
    return angles == 0 && t.is_punct('+');
  });
}

void Parser::mark_cast_before_lt(std::uint32_t begin, std::uint32_t type_begin) {
  std::uint32_t last = type_begin;
  for (std::uint32_t i = type_begin; i < cur_.pos; i = toks_[i].next(i)) last = i;
  if (!toks_[last].is_group(Delim::None)) return;
  // The fragment's last tree, through the fragments it ends with.
  std::uint32_t tail = last;
  while (toks_[tail].is_group(Delim::None) && toks_[tail].len > 0) {
    std::uint32_t t = tail + 1;
    for (const std::uint32_t end = toks_[tail].next(tail); toks_[t].next(t) < end;) t = toks_[t].next(t);
    tail = t;
  }
  // Only a path segment takes generic arguments: not `Vec<u8>`, `[u8; N]`
  // or `_`. Parentheses around the cast, not the type: older rustc (1.63)
  // calls those of `x as (u32) < 5` unnecessary.
  if (!toks_[tail].is_ident() || toks_[tail].is_ident("_")) return;
  mark_group(begin, kOpensCast);
  mark_group(last, kEndsCast);
}

// A fragment, a parenthesized or tuple type, a slice or an array.
bool Parser::type_group(bool allow_plus) {
  switch (peek()->delim) {
    case Delim::None:
      // After `&`, `*const` or `as` a `+` of its own would become ours.
      if (!allow_plus && type_fragment_has_bounds(cur_.pos)) mark_group(cur_.pos, kSplitByPosition);
      bump();
      return type_more_bounds(allow_plus);
    case Delim::Paren:
      return type_paren(allow_plus);
    case Delim::Bracket: {
      GroupScope group(*this);
      if (!parse_type()) return false;
      if (eat_op(";") && !parse_expr_r({})) return false;
      return true;
    }
    case Delim::Brace:
      break;
  }
  fail("expected type");
  return false;
}

bool Parser::type_paren(bool allow_plus) {
  const std::uint32_t open = cur_.pos;
  bool tuple = false, bound = false;
  {
    GroupScope group(*this);
    tuple = at_end();
    bound = (peek_path_start() && !peek_punct("<")) || peek_keyword("for");
    while (!at_end()) {
      if (!parse_type()) return false;
      if (at_end()) break;
      if (!expect_op(",")) return false;
      tuple = true;
    }
  }
  if (tuple) return true;
  // `(Trait) + Send` is a parenthesized bound followed by more bounds;
  // `(dyn A) + B` or `(A + B) + C` is not.
  if (!bound || plus_inside(open)) return no_bounds_after(open, allow_plus);
  return type_more_bounds(allow_plus);
}

// Whether the group at `open` holds a `+` at its top level.
bool Parser::plus_inside(std::uint32_t open) const {
  for (std::uint32_t i = open + 1, end = toks_[open].next(open); i < end; i = toks_[i].next(i))
    if (toks_[i].is_punct('+')) return true;
  return false;
}

// After a type that cannot start a trait object, where bounds may follow:
// rustc refuses a `+` there.
bool Parser::no_bounds_after(std::uint32_t begin, bool allow_plus) {
  if (!allow_plus || !peek_op("+")) return true;
  fail_at(toks_[begin].is_group() ? toks_[begin].span_open : toks_[begin].span,
          "expected a path on the left-hand side of `+`");
  return false;
}

// `&T`, `&'a T`, `&mut T`, `&'a mut T`.
bool Parser::type_ref() {
  bump();
  if (peek_lifetime() && !parse_lifetime()) return false;
  if (peek_keyword("pin") && (peek_keyword("mut", 1) || peek_keyword("const", 1))) {
    bump();  // `&pin mut T`, unstable
    bump();
  } else {
    eat_keyword("mut");
  }
  return parse_type_r(false);
}

// `*const T`, `*mut T`.
bool Parser::type_raw_ptr() {
  bump();
  if (!eat_keyword("const") && !eat_keyword("mut")) {
    fail("expected `mut` or `const` keyword in raw pointer type");
    return false;
  }
  return parse_type_r(false);
}

// `for<'a> fn(&'a u8)`, or `for<'a> Trait<'a>`: a bare trait object with a
// binder.
bool Parser::type_after_binder(bool allow_plus) {
  if (!parse_for_binder()) return false;
  if (peek_keyword("fn") || peek_keyword("unsafe") || peek_keyword("extern")) return parse_fn_ptr_type();
  return parse_path(PathStyle::Type) && type_more_bounds(allow_plus);
}

// A path type, a macro type `m!(…)`, or a bare trait object (edition
// 2015): `Trait + Send`.
bool Parser::type_path(bool allow_plus) {
  const std::uint32_t begin = cur_.pos;
  const bool qualified = peek_punct("<");
  if (!parse_path(PathStyle::Type)) return false;
  if (qualified) return no_bounds_after(begin, allow_plus);
  if (peek_op("!")) {
    const Token* g = peek(1);
    if (g && g->is_group() && g->delim != Delim::None) {
      bump();
      bump();
      return true;
    }
  }
  return type_more_bounds(allow_plus);
}

// [`unsafe`] [`extern` ["abi"]] `fn` `(` params `)` [`->` type]; a binder
// before it was read by the caller.
bool Parser::parse_fn_ptr_type() {
  // Both qualifiers are optional but ordered: `extern unsafe fn` stops at the `fn` check.
  eat_keyword("unsafe");
  if (eat_keyword("extern") && peek_literal()) bump();  // the ABI
  if (!expect_keyword("fn")) return false;
  if (!expect_group(Delim::Paren) || !parse_fn_params(ParamsOf::FnPtr)) return false;
  return parse_fn_ptr_ret();
}

// `T` or `name: T`.
bool Parser::parse_fn_ptr_param() {
  const Token* n = peek();
  // `_: T` takes this way too, since `_` is an identifier token; without a `:` next, the
  // identifier is left in place as the start of the type.
  if (n && n->is_ident() && peek_op(":", 1)) {
    bump();
    bump();
  }
  return parse_type();
}

bool Parser::parse_fn_ptr_ret() {
  if (!eat_op("->")) return true;
  return parse_type_no_bounds();
}

}  // namespace zv::syntax
