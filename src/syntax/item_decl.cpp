// Items other than functions: structs, unions, enums, traits, impls,
// modules, `use`, `const`/`static`, type aliases and extern blocks.
#include "syntax/parser.h"

namespace zv::syntax {

// `{ a: T, pub b: U }`
bool Parser::parse_named_fields() {
  GroupScope group(*this);
  while (!at_end()) {
    if (!parse_outer_attrs() || !parse_visibility()) return false;
    // Unstable: `unsafe` fields, and default values (`a: u32 = 7`).
    if (peek_keyword("unsafe") && peek(1) && peek(1)->is_ident() && !is_reserved_word(peek(1)->text)) bump();
    if (!expect_ident() || !expect_op(":") || !parse_type()) return false;
    if (peek_op("=")) {
      bump();
      if (!parse_expr_r({})) return false;
    }
    if (!at_end() && !expect_op(",")) return false;
  }
  return !failed();
}

// `(T, pub U)`
bool Parser::parse_tuple_fields() {
  GroupScope group(*this);
  while (!at_end()) {
    if (!parse_outer_attrs() || !parse_visibility()) return false;
    if (!parse_type()) return false;
    if (!at_end() && !expect_op(",")) return false;
  }
  return !failed();
}

bool Parser::parse_struct_or_union() {
  bump();  // `struct` or `union`
  if (!expect_ident() || !parse_generic_params() || !parse_where_clause()) return false;
  if (peek_group(Delim::Brace)) return parse_named_fields();
  if (peek_group(Delim::Paren)) {
    if (!parse_tuple_fields() || !parse_where_clause()) return false;
  }
  return expect_op(";");
}

bool Parser::parse_enum(EnumItem* out) {
  std::uint32_t enum_index = cur_.pos;
  if (!expect_keyword("enum")) return false;
  std::uint32_t name = cur_.pos;
  if (!expect_ident()) return false;
  std::uint32_t g = cur_.pos;
  if (!parse_generic_params()) return false;
  std::uint32_t w = cur_.pos;
  if (!parse_where_clause()) return false;
  std::uint32_t body = cur_.pos;
  if (!expect_group(Delim::Brace)) return false;
  {
    GroupScope group(*this);
    while (!at_end()) {
      if (!parse_outer_attrs() || !parse_visibility() || !expect_ident()) return false;
      if (peek_group(Delim::Brace)) {
        if (!parse_named_fields()) return false;
      } else if (peek_group(Delim::Paren)) {
        if (!parse_tuple_fields()) return false;
      }
      if (peek_op("=")) {
        bump();
        if (!parse_expr_r({})) return false;
      }
      if (!at_end() && !expect_op(",")) return false;
    }
  }
  if (failed()) return false;
  if (out) {
    out->head = range(enum_index, name + 1);
    out->generics = range(g, w);
    out->where_clause = range(w, body);
    out->body = range(body, toks_[body].next(body));
  }
  return true;
}

// `trait A<T>: B where … { … }`, also `unsafe`, `auto` and aliases; the
// body holds items like a module.
bool Parser::parse_trait() {
  eat_keyword("const");
  eat_keyword("unsafe");
  eat_keyword("auto");
  bump();  // `trait`
  if (!expect_ident() || !parse_generic_params()) return false;
  if (peek_op("=")) {
    // A trait alias: `trait A = B + C where …;`
    bump();
    if (!parse_bounds() || !parse_where_clause()) return false;
    return expect_op(";");
  }
  if (peek_op(":")) {
    bump();
    if (!parse_bounds()) return false;
  }
  if (!parse_where_clause()) return false;
  if (!expect_group(Delim::Brace)) return false;
  return parse_braced_item_list();
}

bool Parser::parse_impl() {
  eat_keyword("const");
  eat_keyword("unsafe");
  bump();  // `impl`
  // `impl<T>` declares parameters; `impl <T as A>::B {}` would not.
  if (peek_punct("<")) {
    const Token* a = peek(1);
    bool params = a && (a->is_punct('>') || peek_lifetime(1) || a->is_punct('#') || a->is_ident("const"));
    if (a && a->is_ident() && !params) {
      const Token* b = peek(2);
      params = b && (b->is_punct('>') || b->is_punct(',') || b->is_punct('=') ||
                     peek_op(":", 2));
    }
    if (params && !parse_generic_params()) return false;
  }
  if (peek_keyword("const") && !peek_punct("::", 1)) bump();  // `impl const Trait for T`
  // `impl !Trait for T` is a negative impl; `impl ! {}` an inherent impl
  // on the never type, as no type follows the `!`.
  if (peek_punct("!") && peek(1) && !peek(1)->is_group(Delim::Brace) && !peek_keyword("where", 1)) bump();
  if (!parse_type()) return false;
  if (eat_keyword("for") && !parse_type()) return false;
  if (!parse_where_clause()) return false;
  if (!expect_group(Delim::Brace)) return false;
  return parse_braced_item_list();
}

bool Parser::parse_mod() {
  bump();  // `mod`
  if (!expect_ident()) return false;
  Lookahead body(*this);
  if (body.peek_op(";")) {
    bump();
    return true;
  }
  if (!body.peek_group(Delim::Brace)) {
    body.fail();
    return false;
  }
  return parse_braced_item_list();
}

// `a::b`, `a::*`, `a::{b, c::*, self as d}`, `::a`, `a as _`.
bool Parser::parse_use_tree() {
  if (failed()) return false;
  DepthGuard depth(*this);
  if (!depth) return false;
  if (peek_group(Delim::None)) {
    // A `$p:path` fragment is a whole path: rustc reads no segment after
    // it, only a glob or a list.
    if (!parse_path(PathStyle::Mod)) return false;
    if (eat_op("::")) {
      Lookahead after(*this);
      if (!after.peek_op("*") && !after.peek_group(Delim::Brace)) {
        after.fail();
        return false;
      }
      return parse_use_glob_or_list();
    }
    return parse_use_rename();
  }
  eat_op("::");
  for (;;) {
    const Token* t = peek();
    if (t && (t->is_punct('*') || t->is_group(Delim::Brace))) return parse_use_glob_or_list();
    if (t && is_path_keyword(*t)) {
      bump();
    } else if (!expect_ident()) {
      return false;
    }
    if (!eat_op("::")) return parse_use_rename();
  }
}

// `*` or `{…}`, at the cursor.
bool Parser::parse_use_glob_or_list() {
  if (peek_punct("*")) {
    bump();
    return true;
  }
  GroupScope group(*this);
  bool ok = true;
  while (ok && !at_end()) ok = parse_use_tree() && (at_end() || expect_op(","));
  return ok;
}

// `as name` or `as _` after a use path, or nothing.
bool Parser::parse_use_rename() {
  if (!eat_keyword("as")) return !failed();
  if (peek_keyword("_")) {
    bump();
    return true;
  }
  return expect_ident();
}

// `const X: T = v;`, `const _: T = v;`, `static mut X: T = v;`, and the
// forms without a value in traits and extern blocks.
bool Parser::parse_const_or_static() {
  const bool is_static = eat_keyword("static");
  if (is_static) {
    eat_keyword("mut");
  } else {
    bump();  // `const`
  }
  if (peek_keyword("_")) {
    bump();
  } else if (!expect_ident()) {
    return false;
  }
  // Unstable generic const items: `const C<T>: … = … where …;`.
  if ((!is_static && !parse_generic_params()) || !expect_op(":") || !parse_type()) return false;
  if (peek_op("=")) {
    bump();
    if (!parse_expr_r({})) return false;
  }
  return (is_static || parse_where_clause()) && expect_op(";");
}

// `type A<T>: Bound where … = T where …;`
bool Parser::parse_type_alias() {
  bump();  // `type`
  if (!expect_ident() || !parse_generic_params()) return false;
  if (peek_op(":")) {
    bump();
    if (!parse_bounds()) return false;
  }
  if (!parse_where_clause()) return false;
  if (peek_op("=")) {
    bump();
    if (!parse_type()) return false;
  }
  if (!parse_where_clause()) return false;
  return expect_op(";");
}

// [`unsafe`] `extern` ["abi"] `{ … }`
bool Parser::parse_foreign_mod() {
  eat_keyword("unsafe");
  bump();  // `extern`
  if (peek_literal()) bump();  // the ABI
  if (!expect_group(Delim::Brace)) return false;
  return parse_braced_item_list();
}

}  // namespace zv::syntax
