/*
 * Checks the Rust code that the select macros expand to by comparing printed tokens with strings
 * assembled here. Shared constants and poll_closure() hold the repeated pieces, and
 * example_expansion() joins them into the whole output for kExample. Each test builds an
 * Expansion, which lexes and expands the input in its constructor, then reads text() or the tokens
 * in `out`. Some outputs are compared whole, others are only searched for the fragment at stake.
 * Where a token came from is checked separately through user_spans(), because the printed text
 * does not show it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing.h"

namespace zv::testing {

namespace {

// Expected token text, written line by line for reading.
std::string lines(std::initializer_list<std::string> ls) {
  std::string out;
  for (const std::string& l : ls) {
    // The separator depends on what is already in `out`, not on the new element, so an empty
    // string at the end of a list still adds one space. example_expansion() relies on this.
    if (!out.empty()) out += ' ';
    out += l;
  }
  return out;
}

const std::string kCx = "__cx : & mut __zorvane_crate :: task :: Context < '_ >";
// Spacing is part of the expectation: `>>` and an empty `()` are written without inner spaces, and
// one space too many fails a comparison.
const std::string kDynPoller =
    "dyn FnMut ( & mut __zorvane_crate :: task :: Context < '_ > ) -> "
    "__zorvane_crate :: Option < __zorvane_crate :: task :: Poll < _ >>";

// Expected closure that polls one future: None when the future has already terminated, otherwise
// Some of its poll result wrapped in `variant`. `name` is the variable holding the future, such as
// `fut`, or `_1` when the future was moved into a binding. In that second case both arguments are
// `_1`, which works because a Rust `let` does not bring its new name into scope until after the
// initializer, so the closure body still refers to the future.
std::string poll_closure(const std::string& variant, const std::string& name) {
  return lines({
      "let mut " + variant + " = | " + kCx + " | {",
      "let mut " + name + " = unsafe { __zorvane_crate :: Pin :: new_unchecked ( & mut " + name + " ) } ;",
      "if __zorvane_crate :: future :: FusedFuture :: is_terminated ( & " + name + " ) {",
      "__zorvane_crate :: None",
      "} else {",
      "__zorvane_crate :: Some ( __zorvane_crate :: future :: FutureExt :: poll_unpin ( & mut " + name +
          " , __cx , ) . map ( __PrivResult :: " + variant + " ) )",
      "}",
      "} ;",
      "let " + variant + " : & mut " + kDynPoller + " = & mut " + variant + " ;",
  });
}

// The first ready future returns at once. A pending one sets __any_polled and a terminated one
// changes nothing, so if the flag is still false after the loop, no future was left to poll. The
// code printed after the loop uses that to choose between completion and Pending.
const std::string kWalk = lines({
    "for poller in & mut __select_arr {",
    "let poller : & mut & mut " + kDynPoller + " = poller ;",
    "match poller ( __cx ) {",
    "__zorvane_crate :: Some ( x @ __zorvane_crate :: task :: Poll :: Ready ( _ ) ) => return x ,",
    "__zorvane_crate :: Some ( __zorvane_crate :: task :: Poll :: Pending ) => { __any_polled = true ; }",
    "__zorvane_crate :: None => {}",
    "}",
    "}",
});

const std::string kShuffle = "__zorvane_crate :: async_await :: shuffle ( & mut __select_arr ) ;";
const std::string kAwait = "__zorvane_crate :: future :: poll_fn ( __poll_fn ) . await";
// Takes the place of kAwait when there is a default case: the closure is called once with a no-op
// waker, so a Pending result falls through to the `_` arm instead of suspending.
const std::string kPollOnce =
    "__poll_fn ( & mut __zorvane_crate :: task :: Context :: from_waker ( "
    "__zorvane_crate :: task :: noop_waker_ref () ) )";
// Source form of the literal, with a backslash, a newline and 20 spaces of indentation inside the
// quotes. The size of 104 checked below is 40 characters up to the backslash, 2 for the backslash
// and newline, 20 spaces, 41 of message and the closing quote.
const std::string kPanicSource =
    "\"all futures in select! were completed, \\\n"
    "                    but no `complete =>` handler was provided\"";

// The worked example: one future by path, one by call, and a complete case.
const char* kExample = "a = fut => a + 1, b = make() => b, complete => 0";

// Whole expected output for kExample. `random` adds the shuffle call. `with_default` swaps the
// await for a single poll and nests the arms in an outer match on Poll, whose `_` arm is the
// default body 1.
std::string example_expansion(bool random, bool with_default) {
  // The complete body `0` gains braces in the output, while the bodies of the ordinary arms are
  // printed as written.
  std::string arms =
      "__PrivResult :: _0 ( a ) => a + 1 , __PrivResult :: _1 ( b ) => b , __PrivResult :: Complete => { 0 } ,";
  // Without the shuffle the last element is empty and lines() ends in a space, which already
  // separates this part from kWalk. With it the space has to be added by hand, hence the
  // conditional between the two calls.
  return lines({
      "{",
      "enum __PrivResult < _0 , _1 , > { _0 ( _0 ) , _1 ( _1 ) , Complete }",
      "let __select_result = {",
      "__zorvane_crate :: async_await :: assert_fused_future ( & fut ) ;",
      "__zorvane_crate :: async_await :: assert_unpin ( & fut ) ;",
      "let mut _1 = make () ;",
      "let mut __poll_fn = | " + kCx + " | {",
      "let mut __any_polled = false ;",
      poll_closure("_0", "fut"),
      poll_closure("_1", "_1"),
      "let mut __select_arr = [ _0 , _1 ] ;",
      random ? kShuffle : "",
  }) + (random ? " " : "") +
         lines({
             kWalk,
             "if ! __any_polled { __zorvane_crate :: task :: Poll :: Ready ( __PrivResult :: Complete ) } "
             "else { __zorvane_crate :: task :: Poll :: Pending }",
             "} ;",
             with_default ? kPollOnce : kAwait,
             "} ;",
             with_default ? "match __select_result { __zorvane_crate :: task :: Poll :: Ready ( result ) => "
                            "match result { " + arms + " } , _ => 1 }"
                          : "match __select_result { " + arms + " }",
             "}",
         });
}

// Every token whose span is not the call site, as "text@covered", in order.
std::string user_spans(TokenSpan out, const Source& src) {
  std::string s;
  for (const Token& t : out) {
    if (t.span == kCallSite) continue;
    if (!s.empty()) s += ' ';
    // Passing one token at a time prints a group as its bare delimiters. What the group contains
    // is visited by this loop as separate tokens.
    s += spans(TokenSpan(&t, 1), src);
  }
  return s;
}

// Keeps the source and the arena next to the tokens, so both live as long as `out` is being read.
struct Expansion {
  Source src;
  Arena arena;
  TokenVec out;
  Expansion(std::string input, MacroId id = MacroId::Select) : src(std::move(input)) {
    out = expand(id, src, arena);
  }
  // The qualifier is needed because inside the struct the name `text` finds this member first.
  std::string text() const { return testing::text(out); }
};

// The six `fut` entries are two from the assertions and four from the poll closure, which rebinds,
// pins, tests and polls it. The tokens of `make()` appear once, since later uses go through the
// generated `_1`.
TEST(SelectExpansion, WorkedExampleRandomOrder) {
  Expansion e(kExample);
  EXPECT_EQ(e.text(), example_expansion(true, false));
  // User tokens keep their own spans (the path future is named at each of
  // its uses); everything else is the call site.
  EXPECT_EQ(user_spans(e.out, e.src),
            "fut@fut fut@fut make@make ()@() "
            "fut@fut fut@fut fut@fut fut@fut "
            "a@a a@a +@+ 1@1 b@b b@b 0@0");
  // The enclosing block and every generated group are spanned at the call site.
  EXPECT_EQ(e.out[0].span, kCallSite);
  EXPECT_EQ(e.out[0].span_open, kCallSite);
  EXPECT_EQ(e.out[0].span_close, kCallSite);
}

// With no shuffle, the loop walks `[ _0 , _1 ]` as declared, which gives earlier cases priority.
TEST(SelectExpansion, WorkedExampleDeclarationOrder) {
  Expansion e(kExample, MacroId::SelectBiased);
  EXPECT_EQ(e.text(), example_expansion(false, false));
  EXPECT_EQ(e.text().find("shuffle"), std::string::npos);
}

// The default body is printed last, so its `1@1` follows the `0@0` of the complete case.
TEST(SelectExpansion, WorkedExampleWithDefault) {
  for (MacroId id : {MacroId::Select, MacroId::SelectBiased}) {
    Expansion e(std::string(kExample) + ", default => 1", id);
    EXPECT_EQ(e.text(), example_expansion(id == MacroId::Select, true));
    EXPECT_EQ(user_spans(e.out, e.src),
              "fut@fut fut@fut make@make ()@() "
              "fut@fut fut@fut fut@fut fut@fut "
              "a@a a@a +@+ 1@1 b@b b@b 0@0 1@1");
  }
}

// With no futures the array is empty, the loop body does not run and __any_polled stays false.
// Control therefore reaches the completion branch, which panics unless a complete case supplies a
// result.
TEST(SelectExpansion, NoNormalCase) {
  const std::string tail_panic = "if ! __any_polled { panic ! ( " + kPanicSource + " ) } else {";
  {
    Expansion e("");
    EXPECT_EQ(e.text(), lines({"{ enum __PrivResult {} let __select_result = {",
                               "let mut __poll_fn = | " + kCx + " | {", "let mut __any_polled = false ;",
                               "let mut __select_arr = [] ;", kShuffle, kWalk, tail_panic,
                               "__zorvane_crate :: task :: Poll :: Pending } } ;", kAwait,
                               "} ; match __select_result {} }"}));
  }
  {
    Expansion e("complete => x", MacroId::SelectBiased);
    EXPECT_EQ(e.text(), lines({"{ enum __PrivResult { Complete } let __select_result = {",
                               "let mut __poll_fn = | " + kCx + " | {", "let mut __any_polled = false ;",
                               "let mut __select_arr = [] ;", kWalk,
                               "if ! __any_polled { __zorvane_crate :: task :: Poll :: Ready ( "
                               "__PrivResult :: Complete ) } else {",
                               "__zorvane_crate :: task :: Poll :: Pending } } ;", kAwait,
                               "} ; match __select_result { __PrivResult :: Complete => { x } , } }"}));
  }
  {
    // A default body that has braces already is not wrapped again. Its match on `result` is empty
    // because the enum has no variants.
    Expansion e("default => { d }");
    EXPECT_NE(e.text().find("enum __PrivResult {}"), std::string::npos);
    EXPECT_NE(e.text().find(kPollOnce), std::string::npos);
    EXPECT_NE(e.text().find("match __select_result { __zorvane_crate :: task :: Poll :: Ready ( result ) => "
                            "match result {} , _ => { d } } }"),
              std::string::npos);
  }
}

TEST(SelectExpansion, PanicMessageIsTheFixedLiteral) {
  ASSERT_EQ(kPanicSource.size(), 104u);
  // The input holds no literal of its own, so the one found by the loop must come from the macro.
  Expansion e("a = f => x");
  const Token* lit = nullptr;
  for (const Token& t : e.out)
    if (t.is_literal()) lit = &t;
  ASSERT_NE(lit, nullptr);
  EXPECT_EQ(lit->text, kPanicSource);
  EXPECT_EQ(lit->span, kCallSite);
  EXPECT_EQ(unquote(lit->text), "all futures in select! were completed, but no `complete =>` handler was provided");
}

// Default and complete take no number: they stand after cases 0 and 6 here, yet x1 is still `_1`
// and x7 still `_7`. Going up to 10 also covers two-digit names.
TEST(SelectExpansion, ElevenCasesNumberedAroundDefaultAndComplete) {
  std::string input;
  for (int i = 0; i <= 10; ++i) {
    input += "x" + std::to_string(i) + " = f" + std::to_string(i) + "() => " + std::to_string(i) + ", ";
    if (i == 0) input += "complete => c, ";
    if (i == 6) input += "default => d, ";
  }
  Expansion e(input);
  std::string params, variants, array, arms;
  for (int i = 0; i <= 10; ++i) {
    std::string v = "_" + std::to_string(i);
    params += v + " , ";
    variants += v + " ( " + v + " ) , ";
    // The array has separators only between elements, whereas the parameter and variant lists keep
    // a comma after the last one.
    array += (i ? " , " : "") + v;
    arms += "__PrivResult :: " + v + " ( x" + std::to_string(i) + " ) => " + std::to_string(i) + " , ";
    EXPECT_NE(e.text().find("let mut " + v + " = f" + std::to_string(i) + " () ;"), std::string::npos) << v;
    EXPECT_NE(e.text().find(poll_closure(v, v)), std::string::npos) << v;
  }
  const std::string t = e.text();
  EXPECT_NE(t.find("enum __PrivResult < " + params + "> { " + variants + "Complete }"), std::string::npos);
  EXPECT_NE(t.find("let mut __select_arr = [ " + array + " ] ;"), std::string::npos);
  EXPECT_NE(t.find("match result { " + arms + "__PrivResult :: Complete => { c } , } , _ => d }"),
            std::string::npos);
}

// Which futures are borrowed where they stand and which are moved into `_0`.
TEST(SelectExpansion, FutureBindings) {
  struct Case {
    const char* future;
    std::string binding;
    std::string name;  // as the poll closure names it
  };
  const std::string assert_path = "__zorvane_crate :: async_await :: assert_fused_future ( & fut ) ; "
                                  "__zorvane_crate :: async_await :: assert_unpin ( & fut ) ;";
  const std::vector<Case> cases = {
      {"fut", assert_path, "fut"},
      {"make_future()", "let mut _0 = make_future () ;", "_0"},
      {"async { 1 }", "let mut _0 = async { 1 } ;", "_0"},
      {"S { x: 1 }", "let mut _0 = S { x : 1 } ;", "_0"},
      // Paths that `let mut $name` cannot re-bind are moved like any value.
      {"a::b", "let mut _0 = a :: b ;", "_0"},
      {"::fut", "let mut _0 = :: fut ;", "_0"},
      {"<T as U>::f", "let mut _0 = < T as U >:: f ;", "_0"},
      {"self", "let mut _0 = self ;", "_0"},
  };
  for (const Case& c : cases) {
    Expansion e(std::string("v = ") + c.future + " => v");
    const std::string t = e.text();
    const std::string head = "let __select_result = { ";
    std::size_t at = t.find(head);
    ASSERT_NE(at, std::string::npos) << c.future << ": " << t;
    // Comparing right after the opening brace shows that the binding is the first statement of the
    // block, not merely present somewhere.
    EXPECT_EQ(t.substr(at + head.size(), c.binding.size()), c.binding) << c.future;
    EXPECT_NE(t.find(poll_closure("_0", c.name)), std::string::npos) << c.future;
  }
}

// Arms print the pattern inside the variant and the body as written.
TEST(SelectExpansion, ResultArms) {
  struct Case {
    const char* input;
    const char* dispatch;
  };
  // An arm gets one trailing comma whether or not the input had it, and a braced body may end its
  // case without one, even behind a label or an attribute. The last row shows that output order is
  // not input order: ordinary arms come first, then complete, then default.
  const std::vector<Case> cases = {
      {"Some(v) = fut => v", "match __select_result { __PrivResult :: _0 ( Some ( v ) ) => v , }"},
      {"Some(v) = fut => { v }", "match __select_result { __PrivResult :: _0 ( Some ( v ) ) => { v } , }"},
      {"| A | B = fut => 1", "match __select_result { __PrivResult :: _0 ( | A | B ) => 1 , }"},
      {"| Ok(v) | Err(v) = f => v",
       "match __select_result { __PrivResult :: _0 ( | Ok ( v ) | Err ( v ) ) => v , }"},
      {"a = f => { x } b = g => y",
       "match __select_result { __PrivResult :: _0 ( a ) => { x } , __PrivResult :: _1 ( b ) => y , }"},
      {"a = f => x, b = g => y,",
       "match __select_result { __PrivResult :: _0 ( a ) => x , __PrivResult :: _1 ( b ) => y , }"},
      {"a = f => 'l: { x } b = g => y",
       "match __select_result { __PrivResult :: _0 ( a ) => 'l : { x } , __PrivResult :: _1 ( b ) => y , }"},
      {"a = f => #[allow(unused)] { x } b = g => y",
       "match __select_result { __PrivResult :: _0 ( a ) => # [ allow ( unused ) ] { x } , "
       "__PrivResult :: _1 ( b ) => y , }"},
      {"default => x, complete => y, a = f => z",
       "match result { __PrivResult :: _0 ( a ) => z , __PrivResult :: Complete => { y } , } , _ => x }"},
  };
  for (const Case& c : cases) {
    Expansion e(c.input);
    EXPECT_NE(e.text().find(c.dispatch), std::string::npos) << c.input << "\n" << e.text();
  }
}

}  // namespace
}  // namespace zv::testing
