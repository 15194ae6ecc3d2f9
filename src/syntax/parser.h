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

#include "core/error.h"
#include "core/token.h"
#include "syntax/ast.h"

namespace zv {
class Arena;
}

namespace zv::syntax {

// Expression restrictions, as rustc's parser has them.
enum Restriction : std::uint8_t {
  kNoRestriction = 0,
  kNoStructLiteral = 1,   // `if`/`while`/`match` scrutinees, `for` iterators
  kStmtExpr = 2,          // statement position: a block-like expression ends it
};

class Parser {
 public:
  Parser(TokenSpan toks, Arena& arena);

  // ---- Grammar-facing API (what the macros' own grammars use) ----

  TokenSpan tokens() const { return toks_; }
  Arena& arena() { return arena_; }
  std::uint32_t pos() const { return pos_; }

  // No token left in the current scope.
  bool at_end() const;
  // The next tree, or nullptr at the end of the scope.
  const Token* peek() const;

  // Punctuation by its characters, `=>` needing `=` joint to `>`.
  bool peek_punct(std::string_view op) const;
  bool eat_punct(std::string_view op);
  // On failure records "expected `op`" by the punctuation rule.
  bool expect_punct(std::string_view op);

  // An identifier with exactly this text (a raw identifier never matches).
  bool peek_keyword(std::string_view kw) const;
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
  // The recorded failure; the parser must have failed.
  Error take_error();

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
    if (p.failed()) return p.take_error();
    return Error::at(kCallSite, "unexpected end of input");
  }
  return p.finish();
}

}  // namespace zv::syntax
