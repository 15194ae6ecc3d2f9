/*
 * Checks how an Error becomes tokens: one `:: core :: compile_error ! { "…" }` sequence per
 * message, with spans that mark where the faulty code starts and ends. Source lexes a snippet and
 * maps spans back to its text, Error::over and Error::at choose the spans, and
 * append_compile_error adds the tokens to a TokenVec. The last two tests cover
 * quote_string_literal, whose output must lex back as one literal.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/arena.h"
#include "core/error.h"
#include "testing.h"

namespace zv {
namespace {

using testing::Source;

TEST(CompileError, OneMessageOverTokensTakesFirstAndLastTreeSpans) {
  Source src("x (y z)");
  Arena arena;
  TokenVec out;
  append_compile_error(Error::over(src.tokens, "bad"), out, arena);

  EXPECT_EQ(testing::text(out), R"(:: core :: compile_error ! { "bad" })");
  EXPECT_EQ(testing::spans(out, src), R"(:@x :@x core@x :@x :@x compile_error@x !@x {}@(y z) "bad"@(y z))");
  // Flat order: 0-1 `::`, 2 `core`, 3-4 `::`, 5 `compile_error`, 6 `!`, 7 the brace group, 8 the
  // literal. The size is asserted first because the checks below index up to 7.
  ASSERT_EQ(out.size(), 9u);
  // Exactly tokens 1 and 4 are joint; the brace group holds only the literal.
  for (std::size_t i : {0u, 3u}) EXPECT_EQ(out[i].spacing, Spacing::Joint) << i;
  for (std::size_t i : {1u, 4u, 6u}) EXPECT_EQ(out[i].spacing, Spacing::Alone) << i;
  EXPECT_EQ(out[7].len, 1u);
  EXPECT_EQ(src.covered(out[7].span_open), "(y z)");
  EXPECT_EQ(src.covered(out[7].span_close), "(y z)");
  for (const Token& t : out) EXPECT_EQ(t.origin, kNoOrigin);
}

TEST(CompileError, SpanMakers) {
  Source src("a b (c) d");
  // Error::over on one tree, on a group alone, and on nothing.
  struct Case {
    // The flat entries are a 0, b 1, the group 2, its c 3, d 4. subspan(2, 2) is therefore one
    // tree in two entries, and its end must be `(c)`, not the last entry `c`.
    TokenSpan trees;
    std::string start, end;
  } cases[] = {
      {TokenSpan(src.tokens).subspan(0, 1), "a", "a"},
      {TokenSpan(src.tokens).subspan(2, 2), "(c)", "(c)"},
      {TokenSpan(src.tokens).subspan(1), "b", "d"},
      {TokenSpan(), "<call>", "<call>"},
  };
  for (const Case& c : cases) {
    Error e = Error::over(c.trees, "m");
    ASSERT_EQ(e.messages.size(), 1u);
    EXPECT_EQ(src.covered(e.messages[0].start), c.start);
    EXPECT_EQ(src.covered(e.messages[0].end), c.end);
  }
  Error at = Error::at(src.tokens[1].span, "m");
  EXPECT_EQ(at.messages[0].start, at.messages[0].end);
}

TEST(CompileError, TwoMessagesGiveTwoSequencesInOrder) {
  Source src("a b");
  Arena arena;
  Error e = Error::at(src.tokens[1].span, "second is first");
  // The first message points at the later token, so output in source order would fail here.
  e.combine(Error::over(src.tokens, "then this"));
  TokenVec out;
  append_compile_error(e, out, arena);

  EXPECT_EQ(testing::text(out),
            R"(:: core :: compile_error ! { "second is first" } :: core :: compile_error ! { "then this" })");
  std::vector<testing::Diag> want = {{"second is first", "b", "b"}, {"then this", "a", "b"}};
  EXPECT_EQ(testing::compile_errors(out, src), want);
}

TEST(CompileError, MessageMadeOnAnotherThreadFallsBackToCallSite) {
  Source src("a b");
  Error e;
  // join() ends the write to e before this thread reads it.
  std::thread([&] { e = Error::over(src.tokens, "far away"); }).join();
  Arena arena;
  TokenVec out;
  append_compile_error(e, out, arena);
  for (const Token& t : out) EXPECT_EQ(t.span, kCallSite);
  EXPECT_EQ(out[7].span_open, kCallSite);
  EXPECT_EQ(out[7].span_close, kCallSite);
  EXPECT_EQ(testing::unquote(out[8].text), "far away");
}

TEST(QuoteStringLiteral, EscapesWhatALiteralCannotHoldVerbatim) {
  struct Case {
    // std::string rather than const char*, so the NUL case can pass its length and keep the fourth
    // byte.
    std::string in, out;
  } cases[] = {
      {"", R"("")"},
      {"expected `,`", R"("expected `,`")"},
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"\\\"", R"("\\\"")"},
      {"l1\nl2\r\t", R"("l1\nl2\r\t")"},
      {std::string("nul\0", 4), R"("nul\0")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"caf\xc3\xa9 \xf0\x9f\xa6\x80 '", "\"caf\xc3\xa9 \xf0\x9f\xa6\x80 '\""},
  };
  for (const Case& c : cases) EXPECT_EQ(quote_string_literal(c.in), c.out) << c.out;
}

TEST(QuoteStringLiteral, EveryAsciiCharacterSurvivesTheRoundTrip) {
  std::string all;
  // c is an int because a signed char could never reach 128 and the loop would not end.
  for (int c = 0; c < 128; ++c) all += static_cast<char>(c);
  std::string lit = quote_string_literal(all);
  EXPECT_EQ(testing::unquote(lit), all);
  // The literal lexes back as one token.
  Source src(lit);
  ASSERT_EQ(src.tokens.size(), 1u);
  EXPECT_TRUE(src.tokens[0].is_literal());
}

}  // namespace
}  // namespace zv
