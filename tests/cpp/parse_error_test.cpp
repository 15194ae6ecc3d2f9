// Parse failures: the message and the source text that the start and end
// spans cover, for small grammars run through the top-level parse.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "syntax/parser.h"
#include "testing.h"

namespace zv::syntax {

// Reaches the lookahead set, the guards and marks, which only the
// parser's own rules use.
struct ParserAccess {
  using Group = Parser::GroupScope;
  using Mark = Parser::Mark;
  using Lookahead = Parser::Lookahead;
  // Peeks `name` through the lookahead: "<end>" the end of the group,
  // "()" parentheses, anything else a keyword.
  static void choice_test_alt(Lookahead& l, std::string_view name) {
    if (name == "<end>") l.peek_end();
    else if (name == "()") l.peek_group(Delim::Paren);
    else l.peek_keyword(name);
  }
  static void choice_test_bump(Parser& p) { p.bump(); }
  static Mark mark(const Parser& p) { return p.mark(); }
  static void reset(Parser& p, const Mark& m) { p.reset(m); }
  static std::uint32_t depth(const Parser& p) { return p.cur_.depth; }
};

}  // namespace zv::syntax

namespace zv {
namespace {

using syntax::Parser;
using testing::Source;

using Grammar = std::function<bool(Parser&)>;

// Zero or more expressions, each but the last followed by `,`.
bool expr_list(Parser& p) {
  while (!p.at_end()) {
    if (!p.parse_expr()) return false;
    if (p.at_end()) break;
    if (!p.expect_punct(",")) return false;
  }
  return true;
}

// One expression, then whatever the top-level checks make of the rest.
bool one_expr(Parser& p) { return p.parse_expr() != nullptr; }

// `expr , expr`: a comma that is required.
bool pair(Parser& p) { return p.parse_expr() && p.expect_punct(",") && p.parse_expr(); }

// `pat => body`, once.
bool arm(Parser& p) { return p.parse_pat_top() && p.expect_punct("=>") && p.parse_arm_body(); }

// `pat = expr`, as a select! case begins.
bool case_head(Parser& p) { return p.parse_pat_top() && p.expect_punct("=") && p.parse_expr(); }

struct Outcome {
  std::string message, start, end;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << '"' << o.message << "\" [" << o.start << " .. " << o.end << "]";
}

Outcome run(const Grammar& g, TokenSpan toks, const Source& src) {
  Arena arena;
  std::optional<Error> err = syntax::parse_top_level(toks, arena, g);
  if (!err) return {"ok", "", ""};
  EXPECT_EQ(err->messages.size(), 1u);
  const Message& m = err->messages.front();
  return {m.text, src.covered(m.start), src.covered(m.end)};
}

Outcome run(const Grammar& g, const std::string& text) {
  Source src(text);
  return run(g, src.tokens, src);
}

struct Case {
  const char* input;
  Grammar grammar;
  Outcome want;
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(run(c.grammar, c.input), c.want) << c.input;
}

TEST(ParseError, GeneralRules) {
  check({
      // End of input where an expression is needed: the call site.
      {"", one_expr, {"unexpected end of input, expected an expression", "<call>", "<call>"}},
      {"a +", expr_list, {"unexpected end of input, expected an expression", "<call>", "<call>"}},
      // Inside a group, the end is its closing delimiter.
      {"f(a +)", one_expr, {"unexpected end of input, expected an expression", ")", ")"}},
      {"[1, 2 *]", one_expr, {"unexpected end of input, expected an expression", "]", "]"}},
      // Punctuation: never the end-of-input prefix; the first punctuation
      // character present, else the next token (a group: its opening).
      {"a b", pair, {"expected `,`", "b", "b"}},
      {"a", pair, {"expected `,`", "<call>", "<call>"}},
      {"1 {b}", expr_list, {"expected `,`", "{", "{"}},
      {"a => {} (b)", [](Parser& p) { return arm(p) && p.expect_punct(","); },
       {"expected `,`", "(", "("}},
      {"f(a b)", one_expr, {"expected `,`", "b", "b"}},
      {"a == b", arm, {"expected `=>`", "=", "="}},
      {"a = > b", arm, {"expected `=>`", "=", "="}},
      {"a -> b", arm, {"expected `=>`", "-", "-"}},
      // A grammar's one character is read whatever it is joined to; the
      // language's own tokens are glued, as rustc reads them.
      {"a == b", case_head, {"expected an expression", "=", "="}},
      {"a => b", case_head, {"expected an expression", ">", ">"}},
      {"if let a == b {}", one_expr, {"expected `=`", "=", "="}},
      {"a b", arm, {"expected `=>`", "b", "b"}},
      {"a", arm, {"expected `=>`", "<call>", "<call>"}},
      // Leftovers at the top: the first one, a group counting whole.
      {"a; b", one_expr, {"unexpected token", ";", ";"}},
      {"x as T [y]", one_expr, {"unexpected token", "[y]", "[y]"}},
      // Content a single rule left unread: reported after the grammar.
      {"(a b)", one_expr, {"unexpected token, expected `)`", "b", "b"}},
      {"x[a b]", one_expr, {"unexpected token, expected `]`", "b", "b"}},
      {"{ a b }", one_expr, {"unexpected token, expected `}`", "b", "b"}},
      {"(a [b] c)", one_expr, {"unexpected token, expected `)`", "c", "c"}},
      {"(|| {} {c})", one_expr, {"unexpected token, expected `)`", "{c}", "{c}"}},
      // The group whose reading ended first counts...
      {"((a b) c)", one_expr, {"unexpected token, expected `)`", "b", "b"}},
      {"x[(a b)], { c d }", expr_list, {"unexpected token, expected `)`", "b", "b"}},
      // ... and a grammar failure after it wins.
      {"(a b), c d", expr_list, {"expected `,`", "d", "d"}},
      // Lists inside groups fail at once.
      {"[a b]", one_expr, {"expected `,`", "b", "b"}},
      {"(a, b c)", one_expr, {"expected `,`", "c", "c"}},
      {"S { a: 1 b: 2 }", one_expr, {"expected `,`", "b", "b"}},
      // Identifiers and keywords.
      {"x.fn", one_expr, {"expected identifier, found keyword `fn`", "fn", "fn"}},
      {"x.", one_expr, {"unexpected end of input, expected identifier", "<call>", "<call>"}},
      {"(x.)", one_expr, {"unexpected end of input, expected identifier", ")", ")"}},
      {"for x y {}", one_expr, {"expected `in`", "y", "y"}},
      {"for x", one_expr, {"unexpected end of input, expected `in`", "<call>", "<call>"}},
      // Required groups.
      {"if a b", one_expr, {"expected curly braces", "b", "b"}},
      {"unsafe (x)", one_expr, {"expected curly braces", "(", "("}},
      {"[loop]", one_expr, {"unexpected end of input, expected curly braces", "]", "]"}},
      // Choices name their alternatives in the order tried.
      {"if a {} else x", one_expr, {"expected `if` or curly braces", "x", "x"}},
      {"'a: x", one_expr,
       {"expected one of: `loop`, `while`, `for`, curly braces", "x", "x"}},
      {"('a:)", one_expr,
       {"unexpected end of input, expected one of: `loop`, `while`, `for`, curly braces", ")",
        ")"}},
      // Where no expression starts.
      {",", expr_list, {"expected an expression", ",", ","}},
      {"a,, b", expr_list, {"expected an expression", ",", ","}},
      {"let x = 1", one_expr, {"expected an expression", "let", "let"}},
      {"fn", one_expr, {"expected an expression", "fn", "fn"}},
      // Rules of the language that rustc also enforces while parsing.
      {"a < b < c", one_expr, {"comparison operators cannot be chained", "<", "<"}},
      {"{ let x = if a { b } else { c } else { return; }; }", one_expr,
       {"right curly brace `}` before `else` in a `let...else` statement not allowed", "}", "}"}},
      {"{ let x = 1 }", one_expr, {"expected `;`", "}", "}"}},
      // Forms rustc's parser refuses although each piece reads.
      {"a .. as u8", expr_list, {"expected `,`", "as", "as"}},
      {"x = a.. + 1, y ..= b * 2 ..", expr_list, {"expected `,`", ".", "."}},
      {"if let A = b || c {}", one_expr, {"`||` operators are not supported in let chain conditions", "|", "|"}},
      {"if let A = b && c || d {}", one_expr, {"`||` operators are not supported in let chain conditions", "|", "|"}},
      {"if let A = b .. c {}", one_expr, {"expected expression, found `let` statement", "let", "let"}},
      {"if a || let B = c {}", one_expr, {"expected an expression", "let", "let"}},
      {"while !let B = c {}", one_expr, {"expected an expression", "let", "let"}},
      {"{ let x = a && b else {}; }", one_expr,
       {"a `&&` expression cannot be directly assigned in `let...else`", "a", "a"}},
      {"{ let x = (a) || b else {}; }", one_expr,
       {"a `||` expression cannot be directly assigned in `let...else`", "(", "("}},
      {"{ let a | b = c; }", one_expr, {"`let` bindings require top-level or-patterns in parentheses", "a", "a"}},
      {"{ let | a = c; }", one_expr, {"`let` bindings require top-level or-patterns in parentheses", "|", "|"}},
      {"x as &dyn A + B", one_expr, {"ambiguous `+` in a type", "dyn", "dyn"}},
      {"|x: *const impl A + B| x", one_expr, {"ambiguous `+` in a type", "impl", "impl"}},
      {"x.await()", one_expr, {"incorrect use of `await`", "(", "("}},
      {"<T as U>::m!()", one_expr, {"macros cannot use qualified paths", "<", "<"}},
      {"if let &1.. = x {}", one_expr, {"the range pattern here has ambiguous interpretation", "1", "1"}},
      {"if let box ..=b'z' = x {}", one_expr, {"the range pattern here has ambiguous interpretation", ".", "."}},
      {"{ fn f(x: u8, &mut self) {} }", one_expr, {"unexpected `self` parameter in function", "&", "&"}},
      {"S { a, #[b] ..c }", one_expr, {"expected identifier", ".", "."}},
      {"match x { (a if b) if c => 1 }", one_expr, {"unexpected parentheses surrounding `match` arm pattern", "(", "("}},
      {"|a: (dyn A) + Send| 1", one_expr, {"expected a path on the left-hand side of `+`", "(", "("}},
      {"|a: <T as U>::V + Send| 1", one_expr, {"expected a path on the left-hand side of `+`", "<", "<"}},
      // The operand of `break` or `return` is read without the condition's
      // restriction: here it is a struct literal, and the `if` has no block.
      {"if break 'l S {}", one_expr, {"unexpected end of input, expected curly braces", "<call>", "<call>"}},
  });
}

// A choice among peeked alternatives names them in the order tried; the end
// of the current group is named by its closing delimiter, and dropped at
// the outermost scope.
TEST(ParseError, ChoiceAmongAlternatives) {
  using A = syntax::ParserAccess;
  // Records `alts` at the cursor (inside the first group when `enter`),
  // after skipping `skip` trees, then fails with them.
  auto choice = [](std::vector<std::string_view> alts, bool enter = false, int skip = 0,
                   bool record_before_skip = false) {
    return Grammar([=](Parser& p) {
      std::optional<A::Group> group;
      if (enter) group.emplace(p);
      A::Lookahead l(p);
      if (record_before_skip)
        for (std::string_view a : alts) A::choice_test_alt(l, a);
      for (int i = 0; i < skip; ++i) A::choice_test_bump(p);
      if (!record_before_skip)
        for (std::string_view a : alts) A::choice_test_alt(l, a);
      l.fail();
      return false;
    });
  };
  check({
      {"x", choice({"a"}), {"expected `a`", "x", "x"}},
      {"x", choice({"a", "b"}), {"expected `a` or `b`", "x", "x"}},
      {"x", choice({"a", "b", "a", "()"}), {"expected one of: `a`, `b`, parentheses", "x", "x"}},
      {"", choice({"a", "b"}), {"unexpected end of input, expected `a` or `b`", "<call>", "<call>"}},
      {"(x)", choice({"a", "<end>", "b"}, true), {"expected one of: `a`, `)`, `b`", "x", "x"}},
      {"[]", choice({"a", "<end>"}, true), {"unexpected end of input, expected `a` or `]`", "]", "]"}},
      {"x", choice({"a", "<end>"}), {"expected `a`", "x", "x"}},
      // Nothing to name: "unexpected token" (a group whole) or end of input.
      {"x", choice({"<end>"}), {"unexpected token", "x", "x"}},
      {"(y) z", choice({}), {"unexpected token", "(y)", "(y)"}},
      {"", choice({}), {"unexpected end of input", "<call>", "<call>"}},
      // Alternatives peeked at an earlier position do not count.
      {"x y", choice({"a"}, false, 1, true), {"unexpected token", "y", "y"}},
  });
}

// A parser over `text`, for tests that drive it step by step.
struct Stepped {
  explicit Stepped(std::string text) : src(std::move(text)), p(src.tokens, arena) {}
  Source src;
  Arena arena;
  Parser p;
};

// A rule that fails inside a group leaves the group on its way out: the
// scope and depth are those of the caller again, as a retry from a mark
// needs them.
TEST(ParseError, FailureInsideAGroupRestoresTheScope) {
  using A = syntax::ParserAccess;
  Stepped s("f(a b) c");
  A::Mark start = A::mark(s.p);
  EXPECT_EQ(s.p.parse_expr(), nullptr);
  ASSERT_TRUE(s.p.failed());
  EXPECT_EQ(s.p.error().messages[0].text, "expected `,`");
  ASSERT_NE(s.p.peek(), nullptr);
  EXPECT_EQ(s.p.peek()->text, "c");
  EXPECT_EQ(A::depth(s.p), 0u);
  A::reset(s.p, start);
  EXPECT_EQ(s.p.peek()->text, "f");
}

// The recorded failure can be read again, whole: a second read never gives
// an error without a message (which would expand to nothing).
TEST(ParseError, FailureReadTwiceIsTheSame) {
  Stepped s("a b");
  ASSERT_TRUE(s.p.parse_expr());
  EXPECT_FALSE(s.p.expect_punct(","));
  Error first = s.p.error();
  Error second = s.p.error();
  std::optional<Error> finished = s.p.finish();
  ASSERT_TRUE(finished);
  for (const Error* e : {&first, &second, &*finished}) {
    ASSERT_EQ(e->messages.size(), 1u);
    EXPECT_EQ(e->messages[0].text, "expected `,`");
    EXPECT_EQ(s.src.covered(e->messages[0].start), "b");
  }
}

// Going back to a mark undoes what the abandoned reading recorded: a group
// left unfinished; the alternatives it tried were its lookahead's alone.
TEST(ParseError, ResetUndoesTheUnfinishedGroupAndAlternatives) {
  using A = syntax::ParserAccess;
  Stepped alts("(a b)");
  A::Mark start = A::mark(alts.p);
  {
    A::Lookahead abandoned(alts.p);
    A::choice_test_alt(abandoned, "x");
  }
  A::reset(alts.p, start);
  A::Lookahead retried(alts.p);
  A::choice_test_alt(retried, "y");
  retried.fail();
  ASSERT_TRUE(alts.p.failed());
  EXPECT_EQ(alts.p.error().messages[0].text, "expected `y`");

  Stepped group("(a b)");
  start = A::mark(group.p);
  { A::Group inside(group.p); }  // left with `a b` unread
  A::reset(group.p, start);
  A::choice_test_bump(group.p);  // the group, whole
  EXPECT_FALSE(group.p.finish());
}

// An invisible group is looked through by the leftover check; an empty one
// is no token at all.
TEST(ParseError, LeftoversLookThroughInvisibleGroups) {
  Source src("a b c");
  auto none_group = [](std::uint32_t len) {
    Token g;
    g.kind = TokKind::Group;
    g.delim = Delim::None;
    g.len = len;
    return g;
  };
  const TokenVec& t = src.tokens;
  // a ⟦⟧
  TokenVec empty_after{t[0], none_group(0)};
  EXPECT_EQ(run(one_expr, empty_after, src), (Outcome{"ok", "", ""}));
  // a ⟦⟦⟧ b⟧ c
  TokenVec nested{t[0], none_group(3), none_group(0), t[1], t[2]};
  EXPECT_EQ(run(one_expr, nested, src), (Outcome{"unexpected token", "b", "b"}));
  // ⟦a⟧ . b: an invisible group is a whole expression that postfix follows.
  Source dot("a . b");
  TokenVec atom{none_group(1), dot.tokens[0], dot.tokens[1], dot.tokens[2]};
  EXPECT_EQ(run(one_expr, atom, dot), (Outcome{"ok", "", ""}));
}

}  // namespace
}  // namespace zv
