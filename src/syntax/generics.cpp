// Generic parameters and arguments, bounds, `for<…>` binders and where
// clauses.
#include "syntax/parser.h"

namespace zv::syntax {

bool Parser::parse_lifetime() {
  if (failed()) return false;
  if (!peek_lifetime()) {
    fail("expected lifetime");
    return false;
  }
  if (peek_group(Delim::None)) {
    bump();  // a `$l:lifetime` fragment
    return true;
  }
  bump();  // `'`
  bump();  // its identifier
  return true;
}

// `<…>` of a declaration: lifetimes, type and const parameters with their
// bounds and defaults.
bool Parser::parse_generic_params() {
  if (failed()) return false;
  if (!peek_generic_open()) return true;
  bump();
  while (!failed()) {
    const Token* n = peek();
    if (n && n->is_punct('>')) break;
    if (!parse_outer_attrs()) return false;
    if (peek_lifetime()) {
      if (!parse_lifetime()) return false;
      if (peek_op(":")) {
        bump();
        if (!parse_bounds()) return false;
      }
    } else if (peek_keyword("const")) {
      bump();
      if (!expect_ident()) return false;
      if (!expect_op(":")) return false;
      if (!parse_type()) return false;
      if (peek_op("=")) {
        bump();
        if (!parse_const_arg()) return false;
      }
    } else {
      if (!expect_ident()) return false;
      if (peek_op(":")) {
        bump();
        if (!parse_bounds()) return false;
      }
      if (peek_op("=")) {
        bump();
        if (!parse_type()) return false;
      }
    }
    n = peek();
    if (n && n->is_punct('>')) break;
    if (!expect_op(",")) return false;
  }
  return expect_gt();
}

// `<…>` of a path: lifetimes, types, const arguments and associated item
// constraints.
bool Parser::parse_generic_args() {
  if (failed()) return false;
  if (!peek() || !peek()->is_punct('<')) {
    expect_op("<");
    return false;
  }
  bump();
  while (!failed()) {
    const Token* n = peek();
    if (n && n->is_punct('>')) break;
    if (!parse_generic_arg()) return false;
    n = peek();
    if (n && n->is_punct('>')) break;
    if (!expect_op(",")) return false;
  }
  return expect_gt();
}

bool Parser::parse_generic_arg() {
  if (peek_lifetime()) return parse_lifetime();
  const Token* t = peek();
  if (!t) return parse_type();  // reports the end of input
  if (t->is_literal() || t->is_punct('-') || t->is_group(Delim::Brace) || t->is_ident("true") ||
      t->is_ident("false"))
    return parse_const_arg();
  if (t->is_ident() && peek_ident()) {
    // `Item = T`, `Item: Bound`, `Item<'a> = T`; otherwise a type. The
    // first segment's arguments are read once either way.
    bool constraint = peek_op("=", 1) || peek_op(":", 1);
    if (!constraint && peek_generic_open(1)) {
      {
        DepthGuard depth(*this);
        if (!depth) return false;
        bump();
        if (!parse_generic_args()) return false;
      }
      constraint = peek_op("=") || peek_op(":");
      if (!constraint) {
        // A type path whose first segment is read: its other segments,
        // then bounds of a bare trait object.
        if (!parse_path_tail(PathStyle::Type)) return false;
        if (peek_op("+")) {
          bump();
          return parse_bounds();
        }
        return true;
      }
    } else if (constraint) {
      bump();
    }
    if (constraint) {
      if (peek_punct("=")) {
        bump();
        const Token* v = peek();
        if (v && (v->is_literal() || v->is_punct('-') || v->is_group(Delim::Brace)))
          return parse_const_arg();
        return parse_type();
      }
      bump();  // `:`
      return parse_bounds();
    }
  }
  return parse_type();
}

// A const argument or default: a literal, `-` literal, `true`/`false`, a
// block, or a plain path (read as a type).
bool Parser::parse_const_arg() {
  const Token* t = peek();
  if (t && t->is_group(Delim::Brace)) return parse_block();
  if (t && t->is_punct('-')) {
    bump();
    if (!peek_literal()) {
      fail("expected literal");
      return false;
    }
    bump();
    return true;
  }
  if (t && (t->is_literal() || t->is_ident("true") || t->is_ident("false"))) {
    bump();
    return true;
  }
  return parse_type();
}

bool Parser::parse_for_binder() {
  if (!peek_keyword("for") || !peek_punct("<", 1)) return true;
  bump();
  return parse_generic_params();
}

bool Parser::peek_bound_start() const {
  const Token* t = peek();
  if (!t) return false;
  if (peek_lifetime()) return true;
  if (t->is_group(Delim::Paren) || t->is_group(Delim::None)) return true;
  if (t->is_punct('?') || t->is_punct('~') || peek_const_modifier()) return true;
  if (t->is_ident("for") || t->is_ident("use") || t->is_ident("async")) return true;
  return peek_path_start() && !t->is_punct('<');
}

// `const` or `[const]` before a trait bound: `T: [const] Trait`.
bool Parser::peek_const_modifier() const {
  const Token* t = peek();
  if (t && t->is_ident("const")) return !peek_punct("::", 1);
  if (!t || !t->is_group(Delim::Bracket) || t->len != 1) return false;
  return toks_[cur_.pos + 1].is_ident("const");
}

// One bound: a lifetime, `(Bound)`, `use<…>`, or a trait path with its
// modifiers (`?`, `~const`, `const`, `[const]`, `async`) and binder.
bool Parser::parse_bound() {
  if (failed()) return false;
  if (peek_lifetime()) return parse_lifetime();
  DepthGuard depth(*this);
  if (!depth) return false;
  bool ok = true;
  const Token* t = peek();
  if (t && t->is_group(Delim::Paren)) {
    GroupScope group(*this);
    ok = parse_bound();
  } else if (t && t->is_group(Delim::None)) {
    bump();
  } else if (t && t->is_ident("use") && peek_punct("<", 1)) {
    bump();
    bump();
    while (ok && !failed()) {
      const Token* n = peek();
      if (n && n->is_punct('>')) break;
      if (peek_lifetime()) {
        ok = parse_lifetime();
      } else if (n && n->is_ident("Self")) {
        bump();
      } else {
        ok = expect_ident();
      }
      if (!ok) break;
      n = peek();
      if (n && n->is_punct('>')) break;
      ok = expect_op(",");
    }
    ok = ok && expect_gt();
  } else {
    if (t && t->is_punct('~')) {
      bump();
      ok = expect_keyword("const");
    } else if (peek_const_modifier()) {
      bump();
    } else if (t && t->is_punct('?')) {
      bump();
    }
    if (ok && peek_keyword("async") && !peek_punct("::", 1)) bump();
    ok = ok && parse_for_binder();
    ok = ok && parse_path(PathStyle::Type);
  }
  return ok && !failed();
}

// `A + 'b + ?Sized + for<'c> F(&'c u8)`; may be empty, may end with `+`.
bool Parser::parse_bounds() {
  if (failed()) return false;
  while (peek_bound_start()) {
    if (!parse_bound()) return false;
    if (!peek_op("+")) break;
    bump();
  }
  return !failed();
}

bool Parser::parse_where_clause() {
  if (failed()) return false;
  if (!peek_keyword("where")) return true;
  bump();
  for (;;) {
    // Attributes on a predicate are unstable, but rustc reads them.
    if (!parse_outer_attrs()) return false;
    if (peek_lifetime()) {
      if (!parse_lifetime()) return false;
      if (!expect_op(":")) return false;
      if (!parse_bounds()) return false;
    } else if (peek_type_start()) {
      if (peek_keyword("for") && peek_punct("<", 1)) {
        if (!parse_for_binder()) return false;
      }
      if (!parse_type()) return false;
      // `T = U`: an equality predicate, which rustc parses and refuses later.
      if (peek_op("=")) {
        bump();
        if (!parse_type()) return false;
      } else if (!expect_op(":") || !parse_bounds()) {
        return false;
      }
    } else {
      break;
    }
    if (!peek_punct(",")) break;
    bump();
  }
  return !failed();
}

}  // namespace zv::syntax
