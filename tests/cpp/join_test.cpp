/*
 * Checks what join and try_join generate, as exact token text and as spans. Small string builders
 * produce the Rust text expected for each future, and the expansion tests glue those pieces
 * together in the order binding, poll, output. A second group of tests skips the full expansion:
 * it feeds lexed input to parse_join, then passes the resulting expressions to bind_futures. Text
 * is compared with one space between tokens, so the spacing inside the expected strings matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "join/join.h"
#include "testing.h"

namespace zv::testing {
namespace {

// Expected token text, written line by line for reading.
std::string lines(std::initializer_list<std::string> ls) {
  std::string out;
  for (const std::string& l : ls) {
    // Skipping empty entries keeps a double space out of the result, which would fail the exact
    // comparison.
    if (l.empty()) continue;
    if (!out.empty()) out += ' ';
    out += l;
  }
  return out;
}

// The second `let` shadows the first under the same name, so later code can reach the future only
// through its Pin and cannot move it. That is what `new_unchecked` relies on.
std::string binding(const std::string& ident, const std::string& expr) {
  return "let mut " + ident + " = __zorvane_crate :: future :: maybe_done ( " + expr + " ) ; " +
         "let mut " + ident + " = unsafe { __zorvane_crate :: Pin :: new_unchecked ( & mut " + ident +
         " ) } ;";
}

// Leaves the parenthesis of `poll_fn` and the closure's brace open; kPending closes both.
const std::string kPollFn =
    "__zorvane_crate :: future :: poll_fn ( move | __cx : & mut __zorvane_crate :: task :: Context < '_ > | {";
// Closes, in order, the `if __all_done` block, its own `else`, the closure body, the `poll_fn`
// call and, after `. await`, the outer brace that each test opens itself.
const std::string kPending = "} else { __zorvane_crate :: task :: Poll :: Pending } } ) . await }";

// `&=` does not short-circuit, so a pending future does not keep the ones after it from being
// polled in the same pass.
std::string join_poll(const std::string& id) {
  return "__all_done &= __zorvane_crate :: future :: Future :: poll ( " + id +
         " . as_mut () , __cx ) . is_ready () ;";
}
// The trailing comma makes a single output a one-element tuple: `( x , )` rather than a
// parenthesized `x`. The unwrap is reached only under `if __all_done`, when each future has
// finished.
std::string join_output(const std::string& id) { return id + " . as_mut () . take_output () . unwrap () ,"; }

// A pending future only clears the flag, while a finished one is inspected through `output_mut`,
// which leaves its output in place for the final tuple. On an error the closure returns at once,
// so later futures are not polled in that pass. Going through `err ()` before unwrapping avoids
// requiring Debug on the success type.
std::string try_check(const std::string& id) {
  return "if __zorvane_crate :: future :: Future :: poll ( " + id + " . as_mut () , __cx ) . is_pending () { " +
         "__all_done = false ; } else if " + id + " . as_mut () . output_mut () . unwrap () . is_err () { " +
         "# [ allow ( unreachable_code ) ] return __zorvane_crate :: task :: Poll :: Ready ( " +
         "__zorvane_crate :: Err ( " + id + " . as_mut () . take_output () . unwrap () . err () . unwrap () ) ) ; }";
}
// No output can be an error here, because try_check would already have returned it. `ok () .
// unwrap ()` needs no Debug on the error type, unlike a direct unwrap.
std::string try_output(const std::string& id) {
  return "# [ allow ( unreachable_code ) ] " + id + " . as_mut () . take_output () . unwrap () . ok () . unwrap () ,";
}

// Keeps the source and the arena alive beside the output, whose token texts are views into storage
// held elsewhere. Members are initialized in declaration order, so both exist before `expand`
// runs.
struct Expansion {
  Source src;
  Arena arena;
  TokenVec out;
  Expansion(std::string input, MacroId id) : src(std::move(input)) { out = expand(id, src, arena); }
  std::string text() const { return testing::text(out); }
};

// Tokens that do not carry the call-site span, as "text@covered": only the
// user's own tokens may appear here. Group delimiters are checked too.
std::string own_spans(TokenSpan out, const Source& src) {
  std::string s;
  for (const Token& t : out) {
    // A group counts as the user's if its whole span or either delimiter's span differs from the
    // call site.
    bool own = t.span != kCallSite || (t.is_group() && (t.span_open != kCallSite || t.span_close != kCallSite));
    if (!own) continue;
    if (!s.empty()) s += ' ';
    // Passing one token at a time prints a group without its contents, which follow as tokens of
    // their own: `f(x)` gives `f@f ()@(x) x@x`.
    s += spans(TokenSpan(&t, 1), src);
  }
  return s;
}

TEST(JoinExpansion, WorkedExample) {
  Expansion e("a, b", MacroId::Join);
  EXPECT_EQ(e.text(), lines({
                          "{",
                          binding("_fut0", "a"),
                          binding("_fut1", "b"),
                          kPollFn,
                          "let mut __all_done = true ;",
                          join_poll("_fut0"),
                          join_poll("_fut1"),
                          "if __all_done {",
                          "__zorvane_crate :: task :: Poll :: Ready ( ( " + join_output("_fut0") + " " +
                              join_output("_fut1") + " ) )",
                          kPending,
                      }));
  EXPECT_EQ(own_spans(e.out, e.src), "a@a b@b");
}

TEST(TryJoinExpansion, WorkedExample) {
  Expansion e("a, b", MacroId::TryJoin);
  EXPECT_EQ(e.text(), lines({
                          "{",
                          binding("_fut0", "a"),
                          binding("_fut1", "b"),
                          "# [ allow ( clippy :: diverging_sub_expression ) ]",
                          kPollFn,
                          "let mut __all_done = true ;",
                          try_check("_fut0"),
                          try_check("_fut1"),
                          "if __all_done {",
                          "__zorvane_crate :: task :: Poll :: Ready ( __zorvane_crate :: Ok ( ( " +
                              try_output("_fut0") + " " + try_output("_fut1") + " ) ) )",
                          kPending,
                      }));
  EXPECT_EQ(own_spans(e.out, e.src), "a@a b@b");
}

// Empty input, one future (a one-element tuple), and the group structure.
TEST(JoinExpansion, EmptyAndSingle) {
  struct Case {
    const char* input;
    MacroId id;
    std::string expected;
  } cases[] = {
      {"", MacroId::Join,
       lines({"{", kPollFn, "let mut __all_done = true ;", "if __all_done {",
              "__zorvane_crate :: task :: Poll :: Ready ( () )", kPending})},
      {"", MacroId::TryJoin,
       lines({"{ # [ allow ( clippy :: diverging_sub_expression ) ]", kPollFn, "let mut __all_done = true ;",
              "if __all_done {", "__zorvane_crate :: task :: Poll :: Ready ( __zorvane_crate :: Ok ( () ) )",
              kPending})},
      {"x,", MacroId::Join,
       lines({"{", binding("_fut0", "x"), kPollFn, "let mut __all_done = true ;", join_poll("_fut0"),
              "if __all_done {", "__zorvane_crate :: task :: Poll :: Ready ( ( " + join_output("_fut0") + " ) )",
              kPending})},
      {"x", MacroId::TryJoin,
       lines({"{", binding("_fut0", "x"), "# [ allow ( clippy :: diverging_sub_expression ) ]", kPollFn,
              "let mut __all_done = true ;", try_check("_fut0"), "if __all_done {",
              "__zorvane_crate :: task :: Poll :: Ready ( __zorvane_crate :: Ok ( ( " + try_output("_fut0") +
                  " ) ) )",
              kPending})},
  };
  for (const Case& c : cases) {
    Expansion e(c.input, c.id);
    EXPECT_EQ(e.text(), c.expected) << c.input;
    // The whole expansion is one brace group.
    ASSERT_FALSE(e.out.empty());
    EXPECT_TRUE(e.out[0].is_group(Delim::Brace));
    // The index after the first group equals the token count only if nothing follows that group.
    EXPECT_EQ(e.out[0].next(0), e.out.size()) << c.input;
  }
}

// User syntax comes back once, with its own spans, and every added token
// (future identifiers and group delimiters included) is at the call site.
TEST(JoinExpansion, UserTokensKeepTheirSpans) {
  for (MacroId id : {MacroId::Join, MacroId::TryJoin}) {
    Expansion e("f(x), S { y: 1 }.run(), [z]", id);
    // The commas between the futures are absent: those in the output are generated and carry the
    // call-site span.
    EXPECT_EQ(own_spans(e.out, e.src),
              "f@f ()@(x) x@x S@S {}@{ y: 1 } y@y :@: 1@1 .@. run@run ()@() []@[z] z@z");
    EXPECT_NE(e.text().find("maybe_done ( S { y : 1 } . run () ) ;"), std::string::npos);
  }
}

// Eleven entries reach a two-digit number, so ordering by name, which puts `_fut10` before
// `_fut2`, would fail the tuple check.
TEST(JoinExpansion, ElevenFuturesAreNumberedInOrder) {
  Expansion e("a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10", MacroId::Join);
  std::string tuple;
  for (int i = 0; i <= 10; ++i) {
    std::string id = "_fut" + std::to_string(i);
    EXPECT_NE(e.text().find(binding(id, "a" + std::to_string(i))), std::string::npos) << id;
    tuple += join_output(id) + " ";
  }
  EXPECT_NE(e.text().find("Ready ( ( " + tuple + ") )"), std::string::npos);
  EXPECT_EQ(e.text().find("_fut11"), std::string::npos);
}

// What the list grammar splits the input into.
TEST(JoinInput, SplitsAtTopLevelCommas) {
  struct Case {
    const char* input;
    std::vector<std::string> exprs;
  } cases[] = {
      {"", {}},
      {"a,", {"a"}},
      {"a, b,", {"a", "b"}},
      {"f(a, b), c", {"f ( a , b )", "c"}},
      {"f::<A, B>(), c", {"f ::< A , B > ()", "c"}},
      {"S { x: 1, y }, c", {"S { x : 1 , y }", "c"}},
      {"async move { a.await }, |x| x + 1, b", {"async move { a . await }", "| x | x + 1", "b"}},
      {"a, a", {"a", "a"}},
  };
  for (const Case& c : cases) {
    Source src(c.input);
    join::ParsedJoin p = join::parse_join(src.tokens, src.arena);
    ASSERT_FALSE(p.error) << c.input << ": " << p.error->messages[0].text;
    std::vector<std::string> got;
    for (const syntax::Expr* e : p.join.future_exprs) got.push_back(text(e->range.tokens()));
    EXPECT_EQ(got, c.exprs) << c.input;

    // The expressions are moved out here, so their texts had to be collected first; from here on
    // the counts come from the expected list.
    join::BoundFutures b = join::bind_futures(std::move(p.join.future_exprs), kCallSite, src.arena);
    ASSERT_EQ(b.bindings.size(), c.exprs.size());
    ASSERT_EQ(b.idents.size(), c.exprs.size());
    for (std::size_t i = 0; i < c.exprs.size(); ++i) {
      std::string id = "_fut" + std::to_string(i);
      EXPECT_EQ(text(b.bindings[i]), binding(id, c.exprs[i]));
      EXPECT_EQ(b.idents[i].text, id);
    }
  }
}

// The span given to bind_futures is the span of every future identifier.
TEST(JoinInput, IdentifiersTakeTheGivenSpan) {
  Source src("a, b");
  join::ParsedJoin p = join::parse_join(src.tokens, src.arena);
  ASSERT_FALSE(p.error);
  // The span of `a` differs from the call site, so an identifier that ignored the argument would
  // show up.
  const SpanId span = src.tokens[0].span;
  join::BoundFutures b = join::bind_futures(std::move(p.join.future_exprs), span, src.arena);
  for (const Token& t : b.idents) EXPECT_EQ(t.span, span);
  for (const TokenVec& stmts : b.bindings)
    for (const Token& t : stmts)
      if (t.text.starts_with("_fut")) {
        EXPECT_EQ(t.span, span);
      }
}

}  // namespace
}  // namespace zv::testing
