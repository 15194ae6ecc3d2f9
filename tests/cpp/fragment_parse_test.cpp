// `macro_rules!` fragments (invisible groups, `⟦…⟧` here) wherever rustc
// takes a fragment of their kind: a rule that expects a block, statement,
// meta, lifetime or path takes the group, and a rule that looks at the next
// token looks through it. And attribute contents that rustc rejects, which
// are reported here rather than passed through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing.h"

namespace zv {
namespace {

using testing::Diag;
using testing::Source;

// One macro call: its expansion's text (invisible groups marked), or the
// compile errors it expands to.
struct Call {
  std::string text;
  std::vector<Diag> errors;
};

Call call(MacroId macro, const char* input) {
  Source src(input);
  Arena arena;
  TokenVec out = testing::expand(macro, src, arena);
  return {to_string(out, /*mark_invisible=*/true), testing::compile_errors(out, src)};
}

Call call_test(const char* item) {
  Source args("");
  Source src(item);
  Arena arena;
  TokenVec out = testing::expand_attr(args, src, arena);
  return {to_string(out, /*mark_invisible=*/true), testing::compile_errors(out, src)};
}

TEST(FragmentParse, EachKindIsTakenWhereRustcTakesIt) {
  struct Case {
    MacroId macro;
    const char* input;
  };
  const Case cases[] = {
      // Blocks after the keywords that take one.
      {MacroId::Join, "async ⟦{ 6 }⟧"},
      {MacroId::Join, "async move ⟦{ 6 }⟧"},
      {MacroId::Join, "const ⟦{ 6 }⟧"},
      {MacroId::Join, "async { unsafe ⟦{ 1 }⟧ }"},
      {MacroId::Join, "async { loop ⟦{ break 7; }⟧ }"},
      {MacroId::Join, "async { while c ⟦{}⟧ }"},
      {MacroId::Join, "async { for x in y ⟦{}⟧ }"},
      {MacroId::Join, "async { if c ⟦{ 1 }⟧ else ⟦{ 2 }⟧ }"},
      {MacroId::Join, "async { if c { 1 } else if d ⟦{ 2 }⟧ else ⟦⟦{ 3 }⟧⟧ }"},
      {MacroId::Join, "async { 'a: ⟦{ 1 }⟧ }"},
      {MacroId::Join, "|| -> u8 ⟦{ 1 }⟧"},
      {MacroId::Join, "async { let Some(x) = y else ⟦{ return; }⟧; }"},
      {MacroId::Join, "async { match x { const ⟦{ 1 }⟧ => 1, _ => 2 } }"},
      {MacroId::Join, "async { fn f() ⟦{}⟧ }"},
      // A block-like fragment ends an arm or a statement, as one written out.
      {MacroId::Join, "async { match x { 1 => ⟦{ 1 }⟧ _ => ⟦if c { 2 } else { 3 }⟧ } }"},
      {MacroId::Join, "async { ⟦{ 1 }⟧ *x = 2; }"},
      // Lifetimes: labels, references, generics, bounds, self parameters.
      {MacroId::Join, "async { ⟦'a⟧: loop { break ⟦'a⟧ 5; } }"},
      {MacroId::Join, "async { 'a: loop { continue ⟦'a⟧; } }"},
      {MacroId::Join, "async { ⟦'a⟧: { 1 } }"},
      {MacroId::Join, "async { let s: &⟦'static⟧ str = \"a\"; let t: &⟦'static⟧ mut u8 = x; }"},
      {MacroId::Join, "async { fn f<⟦'a⟧: ⟦'a⟧>(x: &⟦'a⟧ u8) -> Box<dyn A + ⟦'a⟧> where ⟦'a⟧: ⟦'a⟧ { x } }"},
      {MacroId::Join, "async { impl S { fn f(&⟦'a⟧ mut self) {} } }"},
      {MacroId::Join, "async { impl<⟦'a⟧> Tr for S<⟦'a⟧> {} impl<⟦'a⟧, T: ⟦'a⟧> S<⟦'a⟧, T> {} }"},
      // Statements, which need no `;` of their own.
      {MacroId::Join, "async { ⟦let _v = 2⟧; 8u32 }"},
      {MacroId::Join, "async { ⟦let _v = 2⟧ }"},
      {MacroId::Join, "async { ⟦let _v = 2⟧ 8u32 }"},
      {MacroId::Join, "async { ⟦let _v: u8 = 2 else { return; }⟧; 1 }"},
      {MacroId::Join, "async { ⟦#[allow(unused)] let _v = 2⟧; 1 }"},
      {MacroId::Join, "async { ⟦fn g() {}⟧ ⟦struct S;⟧ ⟦x += 1⟧; 1 }"},
      {MacroId::Join, "async { ⟦f()⟧ ⟦_ = 1⟧ ⟦m!()⟧ let y = 2; ⟦f()⟧ y }"},
      {MacroId::SelectBiased, "x = f => { ⟦f()⟧ x }"},
      {MacroId::Join, "async { ⟦pub(crate)⟧ fn g() {} #[a] ⟦⟧ struct S; 1 }"},
      // Attributes: a meta fragment is the whole content, a path fragment
      // its path.
      {MacroId::Join, "#[⟦allow(unused)⟧] ready(1)"},
      {MacroId::Join, "#[⟦allow⟧(unused)] ready(1)"},
      {MacroId::Join, "#[⟦doc⟧ = \"x\"] #[⟦doc = \"y\"⟧] #[⟦⟦a::b⟧⟧] a"},
      {MacroId::Join, "async { #![⟦allow(unused)⟧] #[⟦allow(unused)⟧] let x = 1; }"},
      {MacroId::Join, "#[unsafe(⟦no_mangle⟧)] a"},
      {MacroId::SelectBiased, "x = f => #[⟦allow(unused)⟧] x,"},
      // Literals: ABIs, negative literal patterns.
      {MacroId::Join, "async { extern ⟦\"C\"⟧ fn f() {} let g: extern ⟦\"C\"⟧ fn() = f; extern ⟦\"C\"⟧ {} }"},
      {MacroId::Join, "async { match x { -⟦3⟧ => 1, 1..=-⟦5⟧ => 2, _ => 3 } }"},
      {MacroId::Join, "async { struct C<const N: i32 = -⟦3⟧>; let c: C<-⟦3⟧> = C; }"},
      // Paths: tuple struct and struct patterns, scopes, qualified paths.
      {MacroId::Join, "async { match x { ⟦Some⟧(v) => v, ⟦a::S⟧ { f } => f, _ => 0 } }"},
      {MacroId::Join, "async { pub(in ⟦a::b⟧) struct S; <T as ⟦a::Tr⟧>::X }"},
      // Use trees: a path fragment is the whole path, or the prefix of a
      // glob or a list.
      {MacroId::Join, "async { use ⟦a::b⟧; use ⟦::a⟧ as c; use ⟦a⟧::*; use ⟦a⟧::{b, ⟦c::d⟧ as e, f::{⟦g⟧}}; }"},
  };
  for (const Case& c : cases) {
    Call out = call(c.macro, c.input);
    EXPECT_TRUE(out.errors.empty()) << c.input << "\n" << out.text;
  }
}

TEST(FragmentParse, NoSegmentFollowsAPathFragmentInAUseTree) {
  // As rustc has it: `use $p::x;` does not compile, `use $p::{x};` does.
  const std::vector<Diag> want = {{"expected `*` or curly braces", "x", "x"}};
  EXPECT_EQ(call(MacroId::Join, "async { use ⟦a⟧::x; }").errors, want);
  EXPECT_EQ(call(MacroId::Join, "async { use b::{⟦a⟧::x}; }").errors, want);
}

TEST(FragmentParse, SelectTakesAnIdentifierFragmentInPlaceAndABlockBodyWithoutComma) {
  // Borrowed where it stands, named by the identifier itself.
  Call ident = call(MacroId::SelectBiased, "x = ⟦f⟧ => x,");
  EXPECT_NE(ident.text.find("assert_fused_future ( & f ) ;"), std::string::npos) << ident.text;
  EXPECT_NE(ident.text.find("let mut f = unsafe { __zorvane_crate :: Pin :: new_unchecked ( & mut f ) } ;"),
            std::string::npos)
      << ident.text;
  EXPECT_EQ(ident.text.find("let mut _0 = ⟦"), std::string::npos) << ident.text;
  {
    // With the identifier's own span, where rustc reports a future that is not fused.
    Source src("x = ⟦f⟧ => x,");
    Arena arena;
    std::string spans = testing::spans(testing::expand(MacroId::SelectBiased, src, arena), src);
    EXPECT_NE(spans.find("assert_fused_future@<call> ()@<call> &@<call> f@f ;@<call>"), std::string::npos) << spans;
  }
  Call nested = call(MacroId::Select, "x = ⟦⟦f⟧⟧ => x,");
  EXPECT_NE(nested.text.find("new_unchecked ( & mut f )"), std::string::npos) << nested.text;
  // Anything more is moved, as when written out.
  for (const char* moved : {"x = ⟦f.g⟧ => x,", "x = ⟦#[a] f⟧ => x,", "x = ⟦self⟧ => x,"}) {
    Call out = call(MacroId::SelectBiased, moved);
    EXPECT_NE(out.text.find("let mut _0 = ⟦"), std::string::npos) << moved << "\n" << out.text;
  }

  EXPECT_TRUE(call(MacroId::SelectBiased, "_ = f => ⟦{ 1 }⟧ y = g => y,").errors.empty());
  EXPECT_TRUE(call(MacroId::Select, "_ = f => ⟦⟦{ 1 }⟧⟧ complete => 2").errors.empty());
  // Other bodies keep needing theirs, block-like or not.
  const std::vector<Diag> comma = {{"expected `,`", "y", "y"}};
  EXPECT_EQ(call(MacroId::SelectBiased, "_ = f => ⟦if a { 1 } else { 2 }⟧ y = g => y,").errors, comma);
  EXPECT_EQ(call(MacroId::SelectBiased, "_ = f => ⟦{ 1 } - 1⟧ y = g => y,").errors, comma);
}

TEST(FragmentParse, TestFunctionTakesBlockBodyAndMetaFragments) {
  Call body = call_test("async fn t() ⟦{ assert!(true); }⟧");
  ASSERT_TRUE(body.errors.empty()) << body.text;
  EXPECT_NE(body.text.find("fn t () { :: zorvane_test :: __private :: block_on ( async { assert ! ( true ) ; } ) }"),
            std::string::npos)
      << body.text;
  Call inner = call_test("async fn t() ⟦{ #![⟦allow(unused)⟧] let v = 1; }⟧");
  ASSERT_TRUE(inner.errors.empty()) << inner.text;
  EXPECT_NE(inner.text.find("{ #! [ ⟦ allow ( unused ) ⟧ ] :: zorvane_test"), std::string::npos) << inner.text;
  Call attrs = call_test("#[⟦allow(unused)⟧] #[⟦inline⟧] async fn t() {}");
  EXPECT_NE(attrs.text.find("# [ ⟦ allow ( unused ) ⟧ ] # [ ⟦ inline ⟧ ] fn t"), std::string::npos) << attrs.text;
}

// What an attribute's rule leaves inside its brackets is reported as for
// any other group; errors in the path or the value are the rule's own.
TEST(FragmentParse, MalformedAttributeContentsAreReportedAtTheOffendingToken) {
  const char* const left_in_brackets = "unexpected token, expected `]`";
  struct Case {
    const char* input;
    Diag want;
  };
  const Case cases[] = {
      {"#[a b c] x", {left_in_brackets, "b", "b"}},
      {"#[⟦a⟧ b] x", {left_in_brackets, "b", "b"}},  // nothing peeked inside the fragment joins in
      {"#[a::b c] x", {left_in_brackets, "c", "c"}},
      {"#[a(b) c] x", {left_in_brackets, "c", "c"}},
      {"#[a = 1 2] x", {left_in_brackets, "2", "2"}},
      {"#[a = ] x", {"unexpected end of input, expected an expression", "]", "]"}},
      {"#[a::] x", {"unexpected end of input, expected identifier", "]", "]"}},
      {"#[] x", {"unexpected end of input, expected identifier", "]", "]"}},
      {"#[= c] x", {"expected identifier", "=", "="}},
      {"#[a == 1] x", {left_in_brackets, "=", "="}},
      {"#[unsafe(a b)] x", {"unexpected token, expected `)`", "b", "b"}},
      {"#[unsafe(a) b] x", {left_in_brackets, "b", "b"}},
      {"#[⟦allow(x)⟧ y] x", {left_in_brackets, "y", "y"}},
      {"async { #![a b] }", {left_in_brackets, "b", "b"}},
      {"async { #[a b] let v = 1; }", {left_in_brackets, "b", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(call(MacroId::Join, c.input).errors, std::vector<Diag>{c.want}) << c.input;

  const std::vector<Diag> at_b = {{left_in_brackets, "b", "b"}};
  EXPECT_EQ(call(MacroId::SelectBiased, "x = f => #[a b] x,").errors, at_b);
  EXPECT_EQ(call(MacroId::StreamSelect, "#[a b] s, t").errors, at_b);
  EXPECT_EQ(call_test("#[a b] async fn t() {}").errors, at_b);
  EXPECT_EQ(call_test("async fn t() { #![a b] }").errors, at_b);
}

}  // namespace
}  // namespace zv
