// The Rust syntax parser: recursive descent with precedence climbing over a
// flat token array. Ordinary parse errors are values, not exceptions: the
// first failure is recorded, and every parse function then returns
// false/nullptr up the stack.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/check.h"
#include "core/error.h"
#include "core/token.h"
#include "syntax/ast.h"
#include "syntax/restrictions.h"
#include "syntax/stack_limit.h"

namespace zv {
class Arena;
}

namespace zv::syntax {

// `self`, `Self`, `super` or `crate`: keywords that may begin a path.
bool is_path_keyword(const Token& t);

// Unstable syntax the parser reads, since feature gates are checked after
// macro expansion (form: where it is parsed):
//   `try { }`, `yield x`, `become f(x)`      expr.cpp, expr_primary
//   `gen { }`, `gen move { }`, `async gen { }` expr.cpp, expr_primary; when
//     `gen` is the form and not a name: expr_control.cpp, peek_gen_form
//   `gen ||`, `async gen |x|`, `static ||`, `static move ||`, `const ||`
//                                            expr_control.cpp, expr_closure
//   `x.match { … }`                          expr.cpp, expr_postfix
//   guard patterns `(x if c)`, `box p`       pat.cpp, pat_list / pat_single_kind
//   `~const`, `const`, `[const]` bounds      generics.cpp, parse_bound
//   `const trait`, `const impl`, `impl const` item.cpp, parse_item_kind
//   `impl !Trait for T`, `impl ! { }`, `auto trait`, trait aliases
//                                            item_decl.cpp, parse_impl / parse_trait
//   `default` items, `macro` items           item.cpp, parse_item_kind
//   `super let`                              stmt.cpp, peek_let_stmt / parse_local
//   `&pin mut x`, `&pin const x`             expr.cpp, expr_unary; in types:
//                                            ty.cpp, type_ref
//   `do yeet x`, `try bikeshed T { }`        expr.cpp, expr_word
//   `for await x in s { }`                   expr_control.cpp, expr_block_after_kw
//   `x.use`; `use ||`, `async use |x|`       expr.cpp, expr_dot / expr_word;
//                                            expr_control.cpp, expr_closure
//   unsafe binder types `unsafe<'a> &'a u8`  ty.cpp, parse_type_inner
//   `mut ref x`, `mut ref mut x`             pat.cpp, pat_binding
//   default field values `a: u32 = 7`, `unsafe` fields
//                                            item_decl.cpp, parse_named_fields;
//     `S { b: 1, .. }` taking the defaults: expr.cpp, parse_struct_body
//   generic const items `const C<T>: … where …;` item_decl.cpp, parse_const_or_static
//   attributes in where clauses              generics.cpp, parse_where_clause

class Parser {
 public:
  Parser(TokenSpan toks, Arena& arena);

  // ---- Grammar-facing API (what the macros' own grammars use) ----

  TokenSpan tokens() const { return toks_; }
  Arena& arena() { return arena_; }
  std::uint32_t pos() const { return cur_.pos; }

  // No token left in the current scope.
  bool at_end() const;
  // The n-th tree ahead (0 is the next), or nullptr past the scope.
  const Token* peek(std::uint32_t n = 0) const {
    std::uint32_t i = tree_at(n);
    return i == kNone ? nullptr : &toks_[i];
  }

  // Punctuation by its characters from tree n on, `=>` needing `=` joint
  // to `>`; `:` also matches the start of `::`.
  bool peek_punct(std::string_view op, std::uint32_t n = 0) const;
  // The operator `op` as one glued token at tree n: `:` does not match
  // `::`, nor `=` the start of `==` or `=>`.
  bool peek_op(std::string_view op, std::uint32_t n = 0) const;
  // Consumes `op` when peek_punct sees it: the characters of a macro's own
  // grammar are read whatever the last one is joined to, so the `=` of a
  // select! case is read from `=>` or `==`. The Rust grammar reads glued
  // operators, as rustc does (eat_op).
  bool eat_punct(std::string_view op);
  // eat_punct, or records "expected `op`" by the punctuation rule.
  bool expect_punct(std::string_view op);

  // An identifier with exactly this text (a raw identifier never matches).
  bool peek_keyword(std::string_view kw, std::uint32_t n = 0) const;
  bool eat_keyword(std::string_view kw);
  // On failure records "expected `kw`"; on success stores its span.
  bool expect_keyword(std::string_view kw, SpanId* span = nullptr);

  // A full expression; struct literals allowed.
  Expr* parse_expr();
  // An expression read as the body of a `match` arm.
  Expr* parse_arm_body();
  // A pattern that may start with `|` and have top-level alternatives.
  Pat* parse_pat_top();
  // Outer attributes, visibility, signature and body of a function item.
  FnItem* parse_fn_item();
  // An `enum` item.
  EnumItem* parse_enum_item();
  // A whole source file: inner attributes, then items to the end.
  bool parse_file();

  // ---- Errors ----

  bool failed() const { return error_.has_value(); }
  // A grammar's own message at the current position (general step rule:
  // the position span, or the end-of-input span with the
  // "unexpected end of input, " prefix).
  void fail(std::string_view message);
  void fail_at(SpanId span, std::string message);
  // The recorded failure; the parser must have failed. It stays recorded,
  // so every read sees the whole error.
  const Error& error() const;

  // After a successful grammar: the unfinished-group and leftover checks of
  // the top-level parse. nullopt when the whole input was read.
  std::optional<Error> finish();

 private:
  friend struct ParserAccess;
#include "syntax/parser_private.inc"
};

// The top-level parse: runs `grammar` (bool(Parser&)) over the whole of
// `toks`, then reports a group whose content was left partly unread and
// tokens left over. nullopt on success.
template <class Grammar>
std::optional<Error> parse_top_level(TokenSpan toks, Arena& arena, Grammar&& grammar) {
  Parser p(toks, arena);
  if (!grammar(p)) {
    // Every rule that fails says why: one that does not is a bug to find,
    // not a message to make up.
    internal_check(p.failed(), "parser: a grammar failed without recording an error");
    return p.error();
  }
  return p.finish();
}

}  // namespace zv::syntax
