/*
 * Writes tokens through a Builder into a TokenVec and compares the result with expected text,
 * token shapes, group lengths, spans and origins. Templates (the `_q` literals) are counted and
 * expanded, groups are opened in one call and closed in a later one, and input trees and run-time
 * texts are copied in. Tests that read group lengths put everything inside an outer invisible
 * group, check it with closed_all, then erase it so that indexes start at the first real token.
 * The last test runs whole macro expansions and compares capacity with size.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <string_view>
#include <type_traits>

#include "core/arena.h"
#include "core/builder.h"
#include "testing.h"

namespace zv {
namespace {

// Each token as kind and, for punctuation, `j`/`a` for joint/alone.
std::string shape(TokenSpan toks) {
  // A group shows how many tokens it holds at any depth: `f(a, { b })` gives `i g4 i ,a g1 i`,
  // where the 4 are `a`, `,`, the brace group and `b`.
  std::string s;
  for (const Token& t : toks) {
    if (!s.empty()) s += ' ';
    switch (t.kind) {
      case TokKind::Ident: s += "i"; break;
      case TokKind::Literal: s += "l"; break;
      case TokKind::Group: s += "g" + std::to_string(t.len); break;
      case TokKind::Punct:
        s += t.ch;
        s += t.spacing == Spacing::Joint ? 'j' : 'a';
        break;
    }
  }
  return s;
}

// Templates are compiled from literals: no text made at run time converts.
static_assert(!std::is_constructible_v<Template, const char (&)[4]>);
static_assert(!std::is_constructible_v<Template, std::string>);
static_assert(!std::is_constructible_v<Template, std::string_view>);
static_assert(!std::is_constructible_v<Template, const char*>);

TEST(Builder, TemplateTokenCounts) {
  // The lone `}` closes a group that an earlier template opened, so it adds no token: `a`, two
  // `:`, `b`, the paren group and `c` make 6.
  EXPECT_EQ("a::b(c) }"_q.tokens(), 6u);
  // Neighbours of what the scanner rejects (template_test.cpp).
  EXPECT_EQ("0..1"_q.tokens(), 4u);
  // `1.` before a name is no float here: `s`, `.`, `1`, `.`, `max`, the group and `2` make 7.
  EXPECT_EQ("s.1.max(2)"_q.tokens(), 7u);
  EXPECT_EQ("1_000"_q.tokens(), 1u);
}

// Whether `out`, written inside an invisible group that the test opened
// first and closed last, left no group of its own open: only then did the
// test's close() end the outer group.
bool closed_all(const TokenVec& out) { return !out.empty() && out[0].len == out.size() - 1; }

TEST(Builder, TemplateSpacingAndTokenKinds) {
  struct Case {
    Template tmpl;
    const char* text;
    const char* shape;
  } cases[] = {
      {"x => y"_q, "x => y", "i =j >a i"},
      {"a &= b"_q, "a &= b", "i &j =a i"},
      {"a >> b"_q, "a >> b", "i >j >a i"},
      {"Context<'_>|"_q, "Context < '_ > |", "i <a 'j i >a |a"},
      {"'a: 'static"_q, "'a : 'static", "'j i :a 'j i"},
      {"::core::compile_error!"_q, ":: core :: compile_error !", ":j :a i :j :a i !a"},
      {"x..=y ..."_q, "x ..= y ...", "i .j .j =a i .j .j .a"},
      {"a<<=b>>=c"_q, "a <<= b >>= c", "i <j <j =a i >j >j =a i"},
      {"&&& ->>"_q, "&& & -> >", "&j &a &a -j >a >a"},
      {"a!=b==c"_q, "a != b == c", "i !j =a i =j =a i"},
      {"#[x] $y ?;"_q, "# [ x ] $ y ? ;", "#a g1 i $a i ?a ;a"},
      {"r#match _fut0"_q, "r#match _fut0", "i i"},
      {"0 10 \"a \\\" b\""_q, "0 10 \"a \\\" b\"", "l l l"},
      {"f(a, { b }) [] ()"_q, "f ( a , { b } ) [] ()", "i g4 i ,a g1 i g0 g0"},
  };
  for (const Case& c : cases) {
    Arena arena;
    TokenVec out;
    Builder b(out, arena);
    b.open(Delim::None).q(c.tmpl).close();
    // Must run before the erase, since closed_all reads the outer group's length. The lengths
    // further in count only their own contents, so dropping the first token leaves them valid.
    EXPECT_TRUE(closed_all(out)) << c.tmpl.text();
    out.erase(out.begin());
    EXPECT_EQ(c.tmpl.tokens(), out.size()) << c.tmpl.text();
    EXPECT_EQ(testing::text(out), c.text) << c.tmpl.text();
    EXPECT_EQ(shape(out), c.shape) << c.tmpl.text();
  }
}

TEST(Builder, GroupsSpanCallsAndCarryTheBuilderSpan) {
  Arena arena;
  TokenVec out;
  Builder b(out, arena, 7);
  b.open(Delim::None);
  // `{` stays open across calls: its length below counts both.
  b.q("match x {"_q).q("_ =>"_q).open(Delim::Paren, 9).numbered_ident("_fut", 10).close().q(","_q);
  b.q("}"_q).unsuffixed(0).literal("\"s\"", 3);
  b.close();
  EXPECT_TRUE(closed_all(out));
  out.erase(out.begin());

  EXPECT_EQ(testing::text(out), "match x { _ => ( _fut10 ) , } 0 \"s\"");
  // Six tokens written by several calls: `_`, `=`, `>`, the paren group, `_fut10` and `,`.
  EXPECT_EQ(out[2].len, 6u);
  EXPECT_EQ(out[6].len, 1u);
  EXPECT_EQ(out[6].span, 9u);
  EXPECT_EQ(out[6].span_open, 9u);
  EXPECT_EQ(out[6].span_close, 9u);
  EXPECT_EQ(out.back().span, 3u);
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    // The 9 given to open() marks only the group token at index 6; `_fut10` inside it is back to
    // the builder's 7. The last token has its own span 3 and stays outside the loop.
    EXPECT_EQ(out[i].span, i == 6 ? 9u : 7u) << i;
    EXPECT_EQ(out[i].origin, kNoOrigin) << i;
  }
}

TEST(Builder, InvisibleGroupsPrintOnlyTheirContentUnlessMarked) {
  Arena arena;
  TokenVec out;
  Builder(out, arena).q("a"_q).open(Delim::None).q("b +"_q).close().open(Delim::None).close().q("= d"_q);
  EXPECT_EQ(to_string(out), "a b + = d");
  EXPECT_EQ(to_string(out, true), "a ⟦ b + ⟧ ⟦⟧ = d");
}

TEST(Builder, AppendCopiesTreesVerbatimAndOwnsItsOwnTexts) {
  testing::Source src("foo(a, b) 'x");
  Arena arena;
  TokenVec out;
  Builder b(out, arena);
  {
    // Texts handed in from a temporary must survive it.
    std::string name = "__temporary";
    b.ident(name).literal(std::string("\"lit\""));
  }
  b.append(src.tokens);
  EXPECT_EQ(testing::text(out), "__temporary \"lit\" foo ( a , b ) 'x");
  for (std::size_t i = 0; i < src.tokens.size(); ++i) {
    // Two made tokens come first, so input token i lands at 2 + i.
    EXPECT_EQ(out[2 + i].origin, src.tokens[i].origin);
    EXPECT_EQ(out[2 + i].span, src.tokens[i].span);
  }
  // The largest 32-bit number, to show that all ten digits fit.
  EXPECT_EQ(numbered_name(arena, "___", 4294967295u), "___4294967295");
}

// `build` counts what the layout writes, so every expansion is written into
// one allocation of exactly its size.
TEST(Builder, ExpansionsAreReservedToTheirSize) {
  const std::pair<MacroId, const char*> cases[] = {
      {MacroId::Join, ""},
      {MacroId::Join, "a, f(b), async { c }"},
      {MacroId::TryJoin, "a, b,"},
      {MacroId::Select, "a = fut => a + 1, b = make() => b, complete => 0, default => 1"},
      {MacroId::SelectBiased, ""},
      {MacroId::StreamSelect, "a, b, c"},
  };
  for (const auto& [id, input] : cases) {
    testing::Source src(input);
    Arena arena;
    TokenVec out = testing::expand(id, src, arena);
    // A vector that had to grow while it was written would usually end with spare capacity, so
    // equality shows that the count made beforehand was exact.
    EXPECT_EQ(out.capacity(), out.size()) << input;
  }
  testing::Source args(""), item("#[ignore] async fn f() { #![allow(unused)] g().await }");
  Arena arena;
  TokenVec out = testing::expand_attr(args, item, arena);
  EXPECT_EQ(out.capacity(), out.size());
}

}  // namespace
}  // namespace zv
