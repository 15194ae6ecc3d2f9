// Helpers shared by the C++ tests: lex source text as rustc would hand it to
// a macro, run a macro, and read back token text, spans and compile errors.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "core/arena.h"
#include "core/expansions.h"
#include "core/token.h"
#include "lexer/lexer.h"
#include "support/token_text.h"

namespace zv {

// Number of trees (not flat entries) at the top level of `toks`.
std::size_t count_trees(TokenSpan toks);

}  // namespace zv

namespace zv::testing {

// Source text lexed into tokens. Span 0, the call site, covers the whole
// text. Not movable: tokens point into the text and the arena.
// `⟦` … `⟧` stand for an invisible group, as rustc hands a `macro_rules!`
// fragment over; its span covers the marks.
struct Source {
  explicit Source(std::string text);  // a lex error fails the current test
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  // The source text that a span covers; "<call>" for the call site.
  std::string covered(SpanId span) const;

  std::string text;
  std::string lexed;  // text with the invisible-group marks made lexable
  Arena arena;
  SourceMap map;
  TokenVec tokens;
};

// Token text (zv::to_string).
std::string text(TokenSpan toks);

// Every flat entry as "token@covered" (groups as their delimiter pair, e.g.
// "()@(a, b)"), joined by single spaces: one string that shows each span.
std::string spans(TokenSpan toks, const Source& src);

// Runs a macro over `src` (its whole token stream is the input).
TokenVec expand(MacroId id, Source& src, Arena& arena);
// The attribute macro: arguments and item as two sources.
TokenVec expand_attr(Source& args, Source& item, Arena& arena);

struct Diag {
  std::string message;
  std::string start;  // source text covered by the start span
  std::string end;    // … by the end span
  bool operator==(const Diag&) const = default;
};

// When `out` is nothing but `::core::compile_error!{"…"}` sequences, their
// messages with the text their spans cover; otherwise empty.
std::vector<Diag> compile_errors(TokenSpan out, const Source& src);

// The value of a Rust string literal's source text (escapes resolved).
std::string unquote(std::string_view literal);

// The text of a file of the repository, by its path from the root
// ("src/lib.rs"); a file that cannot be read fails the current test.
std::string repo_file(const std::string& path);
// name -> the literal text of each top-level `const NAME: T = literal;` of
// Rust source tokens.
std::map<std::string, std::string> rust_consts(TokenSpan toks);
// `text` with its first `from` replaced by `to`; a `from` that is not there
// fails the current test.
std::string replaced(std::string text, const std::string& from, const std::string& to);

// One row of a case table in tests/data (the format is described at the
// top of each file): its input columns, and what the macro makes of them.
struct TableCase {
  struct Covered {
    std::size_t column;  // the input column that holds the marks
    std::size_t lo, hi;  // byte range of that column
  };
  int line = 0;                     // in the file, for failure messages
  std::vector<std::string> inputs;  // without the marks
  std::string message;              // empty when the input parses
  std::optional<Covered> covered;   // none: the call site
};

// The rows of tests/data/`name`, each `inputs` columns and the message; a
// malformed row fails the current test.
std::vector<TableCase> read_case_table(const std::string& name, std::size_t inputs = 1);

// Runs `fn` on a thread of its own with a stack of `bytes`, and waits for it.
void on_thread_with_stack(std::size_t bytes, const std::function<void()>& fn);
// The same, and returns the most stack that `fn` used (from a stack painted
// beforehand, so it counts frames that returned).
std::size_t stack_used_on_thread(std::size_t bytes, const std::function<void()>& fn);

}  // namespace zv::testing
