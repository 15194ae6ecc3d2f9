// Items: the dispatch on an item's leading keywords, functions, and the
// public item entries.
#include "core/arena.h"
#include "syntax/parser.h"

namespace zv::syntax {

namespace {

// Keywords that may follow `default` (specialization).
bool starts_qualified_item(const Token* t) {
  // A null token, which `peek` gives past the end of the scope, counts as no item, so callers pass
  // `peek(1)` unchecked.
  return t && (t->is_ident("fn") || t->is_ident("impl") || t->is_ident("type") || t->is_ident("const") ||
               t->is_ident("unsafe") || t->is_ident("async") || t->is_ident("extern") ||
               t->is_ident("pub") || t->is_ident("static"));
}

}  // namespace

// `const`? `async`? (`unsafe` | `safe`)? (`extern` "abi"?)? `fn`
bool Parser::peek_fn_start() const {
  // `n` is the offset of the next unread tree; nothing is consumed. For `const extern "C" fn`,
  // `const`, `extern` and the literal raise it to 3, where `fn` is found. For `const X: u8` it
  // stops at 1, on `X`, and the answer is false.
  std::uint32_t n = 0;
  if (peek_keyword("const", n)) ++n;
  if (peek_keyword("async", n)) ++n;
  if (peek_keyword("unsafe", n) || peek_keyword("safe", n)) ++n;
  if (peek_keyword("extern", n)) {
    ++n;
    if (peek_literal(n)) ++n;
  }
  return peek_keyword("fn", n);
}

// Looks ahead only. The first group of words settles the answer alone; the later ones can also
// begin an expression or be plain names, so the trees after them decide.
bool Parser::peek_item_start() const {
  const Token* t = peek();
  if (!t || !t->is_ident()) return false;
  std::string_view k = t->text;
  if (k == "pub" || k == "use" || k == "mod" || k == "struct" || k == "enum" || k == "trait" ||
      k == "type" || k == "impl" || k == "fn" || k == "extern")
    return true;
  if (k == "static") {
    // `static || …`, `static move || …` and `static async || …` are
    // (coroutine) closures.
    const Token* n = peek(1);
    return n && n->is_ident() && !n->is_ident("move") && !n->is_ident("async");
  }
  if (k == "const") {
    // `const { … }` is an inline const block, `const move || …` a closure.
    const Token* n = peek(1);
    return n && n->is_ident() && !n->is_ident("move");
  }
  if (k == "unsafe") {
    // `unsafe { … }` has none of these words next, so it is left to be read as a block.
    return peek_keyword("fn", 1) || peek_keyword("impl", 1) || peek_keyword("trait", 1) ||
           peek_keyword("extern", 1) || peek_keyword("auto", 1) || peek_keyword("mod", 1) ||
           peek_keyword("static", 1);
  }
  if (k == "async" || k == "safe") return peek_fn_start() || (k == "safe" && peek_keyword("static", 1));
  if (k == "union" || k == "macro") {
    const Token* n = peek(1);
    // `union` is an ordinary name elsewhere: `union U` starts an item, `union = 1` does not.
    return n && n->is_ident() && !peek_punct("::", 1);
  }
  if (k == "auto") return peek_keyword("trait", 1);
  if (k == "default") return starts_qualified_item(peek(1)) && !peek_punct("::", 1);
  if (k == "macro_rules") return peek_punct("!", 1) && peek(2) && peek(2)->is_ident();
  return false;
}

bool Parser::parse_item() {
  if (!parse_outer_attrs()) return false;
  return parse_item_after_attrs();
}

// For callers that have read the attributes themselves. Bodies of modules, traits, impls and
// extern blocks come back here through `parse_item`, so this guard bounds their nesting.
bool Parser::parse_item_after_attrs() {
  if (failed()) return false;
  DepthGuard depth(*this);
  if (!depth) return false;
  return parse_visibility() && parse_item_kind() && !failed();
}

bool Parser::parse_item_kind() {
  const Token* t = peek();
  if (!t) return item_missing();
  if (t->is_group(Delim::None)) {
    bump();  // an `$item` fragment of a declarative macro
    return true;
  }
  // `default` is also a usable name, so it is dropped only before an item keyword; `default! { …
  // }` goes on to the macro case. As `default` is not itself in that keyword list, the recursion
  // goes one level at most.
  if (peek_keyword("default") && starts_qualified_item(peek(1)) && !peek_punct("::", 1)) {
    bump();
    return parse_item_kind();
  }
  // Must precede the `extern`, `const` and `unsafe` cases below, since a function can begin with
  // the same words.
  if (peek_fn_start()) return parse_fn(nullptr);
  if (peek_keyword("use")) {
    bump();
    if (!parse_use_tree()) return false;
    return expect_op(";");
  }
  if (peek_keyword("extern")) return peek_keyword("crate", 1) ? parse_extern_crate() : parse_foreign_mod();
  bool found = false;
  const bool ok = parse_qualified_item(&found);
  // `found` separates an item that failed to parse from one that was not recognised; only the
  // latter may go on to `parse_plain_item`.
  if (found) return ok;
  return parse_plain_item();
}

bool Parser::item_missing() {
  fail("expected item");
  return false;
}

// `extern crate name;`, `extern crate self as name;`, `… as _;`.
bool Parser::parse_extern_crate() {
  bump();
  bump();
  if (!peek_keyword("self") && !expect_ident()) return false;
  if (peek_keyword("self")) bump();
  if (eat_keyword("as")) {
    if (peek_keyword("_")) {
      bump();
    } else if (!expect_ident()) {
      return false;
    }
  }
  return expect_op(";");
}

// Items led by `unsafe`, `safe` or `const` before their own keyword; *found
// is cleared when none is.
bool Parser::parse_qualified_item(bool* found) {
  *found = true;
  // The extern, impl and trait parsers eat `unsafe` themselves. `parse_mod` and
  // `parse_const_or_static` expect the cursor on their own keyword, so it is bumped here for them.
  if (peek_keyword("unsafe")) {
    if (peek_keyword("extern", 1)) return parse_foreign_mod();
    if (peek_keyword("impl", 1)) return parse_impl();
    if (peek_keyword("trait", 1) || peek_keyword("auto", 1)) return parse_trait();
    if (peek_keyword("mod", 1)) {
      bump();
      return parse_mod();
    }
    if (peek_keyword("static", 1)) {
      bump();
      return parse_const_or_static();
    }
  }
  if (peek_keyword("safe") && peek_keyword("static", 1)) {
    bump();
    return parse_const_or_static();
  }
  if (peek_keyword("const")) {
    // `const trait`, `const unsafe trait`, `const impl`, `const unsafe impl`.
    std::uint32_t n = peek_keyword("unsafe", 1) ? 2 : 1;
    // `n` skips the qualifiers: in `const unsafe impl` it is 2, the offset of `impl`. A plain
    // `const X: T` matches neither line and leaves with no token consumed.
    if (peek_keyword("impl", n)) return parse_impl();
    if (peek_keyword("trait", n) || (peek_keyword("auto", n) && peek_keyword("trait", n + 1))) return parse_trait();
  }
  *found = false;
  return false;
}

// Items led by their own keyword, and item macros.
bool Parser::parse_plain_item() {
  if (peek_keyword("impl")) return parse_impl();
  if (peek_keyword("trait") || (peek_keyword("auto") && peek_keyword("trait", 1))) return parse_trait();
  if (peek_keyword("const") || peek_keyword("static")) return parse_const_or_static();
  if (peek_keyword("mod")) return parse_mod();
  if (peek_keyword("struct") ||
      (peek_keyword("union") && peek(1) && peek(1)->is_ident() && !peek_punct("::", 1)))
    return parse_struct_or_union();
  if (peek_keyword("enum")) return parse_enum(nullptr);
  if (peek_keyword("type")) return parse_type_alias();
  if (peek_keyword("macro") && peek(1) && peek(1)->is_ident()) return parse_macro2();
  // Comes last because words such as `union` and `auto` may also name a macro: `union! { … }`
  // fails the tests above and is read here. A leading `<` starts a qualified type path, not a
  // macro name.
  if (peek_path_start() && !peek()->is_punct('<')) return parse_item_macro();
  return item_missing();
}

// Declarative macros 2.0: `macro m($x:expr) { … }` or `macro m { … }`.
bool Parser::parse_macro2() {
  bump();
  bump();
  if (peek_group(Delim::Paren)) bump();
  // `expect_group` only checks; the `bump` then steps over the whole body, whose tokens are not
  // parsed.
  if (!expect_group(Delim::Brace)) return false;
  bump();
  return true;
}

// `path ! (…);`, `path ! […];`, `path ! {…}`, also `macro_rules! name {…}`.
bool Parser::parse_item_macro() {
  if (!parse_path(PathStyle::Mod)) return false;
  if (!expect_op("!")) return false;
  const Token* n = peek();
  if (n && n->is_ident()) bump();  // `macro_rules! name`
  Lookahead body(*this);
  if (body.peek_group(Delim::Paren) || body.peek_group(Delim::Bracket)) {
    bump();
    return expect_op(";");
  }
  if (body.peek_group(Delim::Brace)) {
    bump();
    return true;
  }
  body.fail();
  return false;
}

// Qualifiers, `fn`, name, generics, parameters, return type, where clause,
// then a body or `;`.
bool Parser::parse_fn(FnItem* out) {
  // With a null `out` the function is only checked; otherwise its token ranges are stored too. The
  // signature starts at the first qualifier, after any visibility, and runs to the end of the
  // where clause.
  std::uint32_t sig_begin = cur_.pos;
  eat_keyword("const");
  if (peek_keyword("async")) {
    if (out) out->async_kw = range(cur_.pos, cur_.pos + 1);
    bump();
  }
  if (!eat_keyword("unsafe")) eat_keyword("safe");
  if (eat_keyword("extern") && peek_literal()) bump();  // the ABI
  std::uint32_t fn_index = cur_.pos;
  if (!expect_keyword("fn")) return false;
  if (out) out->fn_kw = range(fn_index, fn_index + 1);
  if (!expect_ident()) return false;
  if (!parse_generic_params()) return false;
  if (!expect_group(Delim::Paren)) return false;
  if (!parse_fn_params(ParamsOf::FnItem)) return false;
  if (peek_punct("->")) {
    // `->` is two punctuation tokens, so it takes two bumps.
    bump();
    bump();
    if (!parse_type()) return false;
  }
  if (!parse_where_clause()) return false;
  if (out) out->sig = range_from(sig_begin);
  if (out) {
    // A function item handed to a macro needs its body.
    if (peek_block()) return parse_fn_body(out);
    // No block is here, so this call is made for the error it records; a bodiless `fn f();` is
    // refused when `out` is set.
    expect_group(Delim::Brace);
    return false;
  }
  Lookahead body(*this);
  if (body.peek_op(";")) {
    bump();
    return true;
  }
  if (!body.peek_block()) {
    body.fail();
    return false;
  }
  return parse_fn_body(out);
}

bool Parser::parse_fn_body(FnItem* out) {
  if (peek_group(Delim::None)) {
    // A `$b:block` body: the brace group inside is the body.
    DepthGuard depth(*this);
    if (!depth) return false;
    GroupScope fragment(*this);
    return parse_fn_body(out);
  }
  // Taken before `GroupScope` moves the cursor inside, so the range covers the braces as well as
  // the content.
  if (out) out->body = range(cur_.pos, toks_[cur_.pos].next(cur_.pos));
  GroupScope group(*this);
  if (!parse_block_contents(out ? &out->inner_attrs : nullptr, out ? &out->stmts : nullptr,
                            out ? &out->last_stmt : nullptr))
    return false;
  return !failed();
}

bool Parser::parse_fn_params(ParamsOf of) {
  GroupScope group(*this);
  for (bool first = true; !at_end(); first = false) {
    if (!parse_outer_attrs()) return false;
    // `...`: the rest of a C variadic function's parameters.
    if (eat_op("...")) {
    } else if (of == ParamsOf::FnPtr) {
      if (!parse_fn_ptr_param()) return false;
    } else {
      // Saved before `parse_self_param` consumes anything, so the error points at the start of the
      // misplaced parameter.
      const SpanId at = position_span();
      if (parse_self_param()) {
        if (!first) {
          fail_at(at, "unexpected `self` parameter in function");
          return false;
        }
      } else if (failed() || !parse_fn_param()) {
        return false;
      }
    }
    if (!at_end() && !expect_op(",")) return false;
  }
  return !failed();
}

bool Parser::parse_fn_param() {
  return parse_pat_single() && expect_op(":") && (eat_op("...") || parse_type());
}

// `self`, `mut self`, `&self`, `&'a mut self`, `self: Box<Self>`; false
// (without an error) when the parameter is not a self parameter.
bool Parser::parse_self_param() {
  // `n` becomes the offset of `self`, and nothing is bumped until it is confirmed, so a false
  // answer leaves the cursor for `parse_fn_param`. In `&'a mut self` the lifetime is two tokens:
  // `n` goes 1, 3, 4, and five bumps follow.
  std::uint32_t n = 0;
  if (peek_punct("&")) {
    n = 1;
    if (peek_lifetime(1)) n = peek(1)->is_group() ? 2 : 3;  // `&'a`, or `&$l`
    if (peek_keyword("mut", n)) ++n;
    if (!peek_keyword("self", n) || peek_punct("::", n + 1)) return false;
    for (std::uint32_t i = 0; i <= n; ++i) bump();
    return true;
  }
  if (peek_keyword("mut")) n = 1;
  // `self::A` is a path in a pattern, not a receiver.
  if (!peek_keyword("self", n) || peek_punct("::", n + 1)) return false;
  for (std::uint32_t i = 0; i <= n; ++i) bump();
  if (peek_op(":")) {
    bump();
    return parse_type();
  }
  return true;
}

// Reads the item from its attributes on and returns null once anything fails; the partly filled
// node stays in the arena.
FnItem* Parser::parse_fn_item() {
  if (failed()) return nullptr;
  FnItem* f = arena_.make<FnItem>();
  if (!parse_outer_attrs(&f->outer_attrs)) return nullptr;
  if (!parse_visibility(&f->vis)) return nullptr;
  if (!parse_fn(f)) return nullptr;
  return f;
}

// `parse_enum` stores its ranges only after the whole enum has been read.
EnumItem* Parser::parse_enum_item() {
  if (failed()) return nullptr;
  EnumItem* e = arena_.make<EnumItem>();
  if (!parse_outer_attrs(&e->outer_attrs)) return nullptr;
  if (!parse_visibility(&e->vis)) return nullptr;
  if (!parse_enum(e)) return nullptr;
  return e;
}

// Stops at the end of the current scope: the brace group's for a body, the input's for a file.
// Attributes with no item after them fail with "expected item".
bool Parser::parse_item_list() {
  if (!parse_inner_attrs()) return false;
  while (!at_end()) {
    if (!parse_item()) return false;
  }
  return !failed();
}

// The cursor must be on the brace group, which callers check first.
bool Parser::parse_braced_item_list() {
  GroupScope group(*this);
  if (!parse_item_list()) return false;
  return !failed();
}

bool Parser::parse_file() {
  if (failed()) return false;
  return parse_item_list();
}

}  // namespace zv::syntax
