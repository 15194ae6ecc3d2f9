#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing.h"

namespace zv {
namespace {

using testing::Diag;
using testing::Source;

const std::string kTestAttr = "# [ :: core :: prelude :: v1 :: test ] ";
const std::string kTestAttrSpans =
    "#@<call> []@<call> :@<call> :@<call> core@<call> :@<call> :@<call> prelude@<call> "
    ":@<call> :@<call> v1@<call> :@<call> :@<call> test@<call> ";

struct Expansion {
  std::string text;
  std::string spans;
};

Expansion rewrite(const char* item_text, const char* args_text = "") {
  Source args(args_text), item(item_text);
  Arena arena;
  TokenVec out = testing::expand_attr(args, item, arena);
  return {testing::text(out), testing::spans(out, item)};
}

// The generated call's spans: the path head at the last statement's first
// tree, everything else at its last tree.
TEST(TestAttr, CallSpansFollowTheLastStatement) {
  struct Case {
    const char* item;
    const char* text;
    const char* spans;
  };
  const Case cases[] = {
      {"async fn f() { a().await; b }",
       "fn f () { :: zorvane_test :: __private :: block_on ( async { a () . await ; b } ) }",
       "fn@fn f@f ()@() {}@{ a().await; b } "
       ":@b :@b zorvane_test@b :@b :@b __private@b :@b :@b block_on@b ()@b async@b "
       "{}@{ a().await; b } a@a ()@() .@. await@await ;@; b@b"},
      {"async fn f() { let x = g(1); }",
       "fn f () { :: zorvane_test :: __private :: block_on ( async { let x = g ( 1 ) ; } ) }",
       "fn@fn f@f ()@() {}@{ let x = g(1); } "
       ":@let :@let zorvane_test@let :@let :@let __private@let :@; :@; block_on@; ()@; async@; "
       "{}@{ let x = g(1); } let@let x@x =@= g@g ()@(1) 1@1 ;@;"},
      // A group counts whole: both ends are the block.
      {"async fn f() { { a } }",
       "fn f () { :: zorvane_test :: __private :: block_on ( async { { a } } ) }",
       "fn@fn f@f ()@() {}@{ { a } } "
       ":@{ a } :@{ a } zorvane_test@{ a } :@{ a } :@{ a } __private@{ a } :@{ a } :@{ a } block_on@{ a } "
       "()@{ a } async@{ a } {}@{ { a } } {}@{ a } a@a"},
      {"async fn f() {}",
       "fn f () { :: zorvane_test :: __private :: block_on ( async {} ) }",
       "fn@fn f@f ()@() {}@{} "
       ":@<call> :@<call> zorvane_test@<call> :@<call> :@<call> __private@<call> :@<call> :@<call> "
       "block_on@<call> ()@<call> async@<call> {}@{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Expansion e = rewrite(c.item);
    EXPECT_EQ(e.text, kTestAttr + c.text);
    EXPECT_EQ(e.spans, kTestAttrSpans + c.spans);
  }
}

// Everything but `async` and the body's statements comes out as written.
TEST(TestAttr, KeepsTheRestOfTheFunction) {
  struct Case {
    const char* item;
    const char* text;  // after the generated test attribute
  };
  const Case cases[] = {
      {"pub async fn f() -> Result<(), E> { Ok(()) }",
       "pub fn f () -> Result < () , E > { :: zorvane_test :: __private :: block_on ( async { Ok ( () ) } ) }"},
      {"async unsafe fn f() {}", "unsafe fn f () { :: zorvane_test :: __private :: block_on ( async {} ) }"},
      {"pub(crate) async fn f<T: Copy>(x: T) where T: Send {}",
       "pub ( crate ) fn f < T : Copy > ( x : T ) where T : Send "
       "{ :: zorvane_test :: __private :: block_on ( async {} ) }"},
      {"#[ignore] #[should_panic] async fn f() { g() }",
       "# [ ignore ] # [ should_panic ] fn f () { :: zorvane_test :: __private :: block_on ( async { g () } ) }"},
      // Inner attributes stay at the top of the function body, outside the block.
      {"async fn f() { #![allow(unused)] let x = 1; }",
       "fn f () { #! [ allow ( unused ) ] :: zorvane_test :: __private :: block_on ( async { let x = 1 ; } ) }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(rewrite(c.item).text, kTestAttr + c.text);
  }
}

TEST(TestAttr, DocCommentsComeOutAsWritten) {
  Source doc("/// doc\n/** more */");
  std::string as_lexed = testing::text(doc.tokens);
  EXPECT_EQ(rewrite("/// doc\n/** more */\n#[ignore]\nasync fn f() {}").text,
            kTestAttr + as_lexed + " # [ ignore ] fn f () { :: zorvane_test :: __private :: block_on ( async {} ) }");
}

TEST(TestAttr, InnerAttributeBodyKeepsTheBodySpans) {
  Expansion e = rewrite("async fn f() { #![allow(unused)] x }");
  EXPECT_EQ(e.spans, kTestAttrSpans +
                         "fn@fn f@f ()@() {}@{ #![allow(unused)] x } #@# !@! []@[allow(unused)] allow@allow "
                         "()@(unused) unused@unused :@x :@x zorvane_test@x :@x :@x __private@x :@x :@x "
                         "block_on@x ()@x async@x {}@{ #![allow(unused)] x } x@x");
}

// The error cases are the table in tests/data/test_attr_cases.tsv. Not
// there: tokens after the item, which rustc never hands over (it gives the
// attribute one item), so only the engine can see them.
TEST(TestAttr, TokensAfterTheFunctionAreAnError) {
  Source args(""), item("async fn f() {} fn g() {}");
  Arena arena;
  TokenVec out = testing::expand_attr(args, item, arena);
  EXPECT_EQ(testing::compile_errors(out, item), (std::vector<Diag>{{"unexpected token", "fn", "fn"}}));
}

}  // namespace
}  // namespace zv
