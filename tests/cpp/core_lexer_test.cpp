/*
 * Tests lex, which turns source bytes into a flat token list where a group entry is followed by
 * its contents, and records byte ranges in a SourceMap that token spans index. Most tests are
 * tables run through check, which compares the printed text and a string of token kinds. Others
 * cover error messages with their offsets, spans and origins, and a SourceMap that already has
 * entries. The last one lexes an installed source tree and checks that the groups nest.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/arena.h"
#include "lexer/lexer.h"
#include "testing.h"

namespace zv {
namespace {

// Each flat entry's kind: i ident, l literal, g group, p/j alone/joint punct.
std::string kinds(TokenSpan toks) {
  // Walks the flat list, so a group's contents follow its `g` with no closing mark: `f(a)` gives
  // "igi".
  std::string s;
  for (const Token& t : toks) {
    switch (t.kind) {
      case TokKind::Ident: s += 'i'; break;
      case TokKind::Literal: s += 'l'; break;
      case TokKind::Group: s += 'g'; break;
      case TokKind::Punct: s += t.spacing == Spacing::Joint ? 'j' : 'p'; break;
    }
  }
  return s;
}

struct LexCase {
  const char* src;
  const char* text;   // zv::to_string of the tokens
  const char* kinds;  // see kinds()
};

// Runs one table row. The ASSERT returns from this helper alone, so the caller's later rows still
// run, and its message reads r.error just when there is one.
void check(const LexCase& c) {
  Arena arena;
  SourceMap map;
  LexResult r = lex(c.src, arena, map);
  ASSERT_FALSE(r.error) << c.src << ": " << r.error->message;
  EXPECT_EQ(to_string(r.tokens), c.text) << c.src;
  EXPECT_EQ(kinds(r.tokens), c.kinds) << c.src;
}

TEST(Lexer, PunctuationSpacing) {
  // A punctuation character is joint when another one follows directly. In `a+=b` the `+` is joint
  // and the `=` alone, giving "ijpi"; with a space between them both are alone, giving "ippi".
  const LexCase cases[] = {
      {"a+=b", "a += b", "ijpi"},
      {"a + = b", "a + = b", "ippi"},
      {"x=>y", "x => y", "ijpi"},
      {"a::<b>", "a ::< b >", "ijjpip"},
      {"x?;", "x ?;", "ijp"},
      {"f()->T", "f () -> T", "igjpi"},
      {"#[a]", "# [ a ]", "pgi"},
      {"$x", "$ x", "pi"},
      // A comment between two characters keeps them apart.
      {"+//c\n+", "+ +", "pp"},
      {"+/**/+", "+ +", "pp"},
      // `'` starts a lifetime, never a punctuation token to join with.
      {"&'a T", "& 'a T", "pjii"},
      {"<'_>", "< '_ >", "pjip"},
  };
  for (const LexCase& c : cases) check(c);
}

TEST(Lexer, IdentifiersLifetimesAndCharacters) {
  // A lifetime is two tokens, a joint `'` and an identifier ("ji"), while `'a'` is one literal.
  // Prefixes such as `b` or `br` are plain identifiers unless a quote or raw string follows.
  const LexCase cases[] = {
      {"r#match x", "r#match x", "ii"},
      {"'static", "'static", "ji"},
      {"'r#a", "'r#a", "ji"},
      {"'a: 'b", "'a : 'b", "jipji"},
      {"'a' '\\'' '\\n' '\\u{1F600}' 'é'", "'a' '\\'' '\\n' '\\u{1F600}' 'é'", "lllll"},
      {"b'x' b'\\x7f'", "b'x' b'\\x7f'", "ll"},
      {"é = ŝ_1", "é = ŝ_1", "ipi"},
      {"b c r br cr", "b c r br cr", "iiiii"},
  };
  for (const LexCase& c : cases) check(c);
}

TEST(Lexer, StringLiterals) {
  // The token text is the source text: escapes, line breaks and suffixes stay as written. A raw
  // string ends at a quote with as many `#` as opened it, so in `r##"a"#b"##` the inner `"#` is
  // content.
  const LexCase cases[] = {
      {R"("a\"b")", R"("a\"b")", "l"},
      {"\"line\\\n   cont\"", "\"line\\\n   cont\"", "l"},
      {"\"multi\nline\"", "\"multi\nline\"", "l"},
      {R"(r"a\" r#"a"b"# r##"a"#b"##)", R"(r"a\" r#"a"b"# r##"a"#b"##)", "lll"},
      {R"(b"ab" br"x" br#"y"#)", R"(b"ab" br"x" br#"y"#)", "lll"},
      {R"(c"x" cr"y" cr#"z"#)", R"(c"x" cr"y" cr#"z"#)", "lll"},
      {R"("s"suffix 'c'x)", R"("s"suffix 'c'x)", "ll"},
  };
  for (const LexCase& c : cases) check(c);
}

TEST(Lexer, NumberLiterals) {
  // A dot after digits belongs to the number unless another dot or an identifier follows. So `1. +
  // x` starts with `1.`, but `1..2` and `1.foo()` start with `1`, and `1.e3` is three tokens
  // rather than a float.
  const LexCase cases[] = {
      {"1u8 1_000 0xFF_u32 0b1010 0o7 0", "1u8 1_000 0xFF_u32 0b1010 0o7 0", "llllll"},
      {"1.0 1e10 1.5e-3f64 2E+5 0.1f32", "1.0 1e10 1.5e-3f64 2E+5 0.1f32", "lllll"},
      {"1.", "1.", "l"},
      {"1. + x", "1. + x", "lpi"},
      {"1..2", "1 .. 2", "ljpl"},
      {"1.foo()", "1 . foo ()", "lpig"},
      // A tuple index after a field: rustc lexes `0.1` as one float.
      {"x.0.1", "x . 0.1", "ipl"},
      {"1.0.1", "1.0 . 1", "lpl"},
      {"1.e3", "1 . e3", "lpi"},
  };
  for (const LexCase& c : cases) check(c);
}

TEST(Lexer, CommentsAndDocComments) {
  const LexCase cases[] = {
      {"/* a /* nested */ b */ x // tail", "x", "i"},
      {"////x\ny /***/ z /**/ w", "y z w", "iii"},
      {"/// hi\nfn", R"(# [ doc = " hi" ] fn)", "pgipli"},
      {"//! inner", R"(# ! [ doc = " inner" ])", "ppgipl"},
      {"/** a \"q\" */", R"(# [ doc = " a \"q\" " ])", "pgipl"},
      {"/*! x */", R"(# ! [ doc = " x " ])", "ppgipl"},
      // The body is escaped as char::escape_debug writes it.
      {"/// it's \\ \t \x01 \xc3\xa9\xcc\x81\xc2\xa0 \xf0\x9f\xa6\x80", R"(# [ doc = " it\'s \\ \t \u{1} é\u{301}\u{a0} 🦀" ])", "pgipl"},
      {"///\r\nx", R"(# [ doc = "" ] x)", "pgipli"},
      {"/**\r\n a\r\n */", R"(# [ doc = "\n a\n " ])", "pgipl"},
      // Shebang: skipped unless `#!` begins an inner attribute.
      {"#!/usr/bin/env run\nfn", "fn", "i"},
      {"#![allow(x)]", "#! [ allow ( x ) ]", "jpgigi"},
      {"#! // c\n [x]", "#! [ x ]", "jpgi"},
      {"\xEF\xBB\xBFx", "x", "i"},
  };
  for (const LexCase& c : cases) check(c);
}

TEST(Lexer, Errors) {
  struct Case {
    const char* src;
    const char* message;
    // Byte offset of the fault. Something left open is reported where it starts, a wrong closer at
    // the closer: in `{ (a }` that is the `}` at byte 5.
    std::uint32_t offset;
  } cases[] = {
      {"x \"abc", "unterminated double quote string", 2},
      {"x b\"abc", "unterminated double quote string", 2},
      {"'\\", "unterminated character literal", 0},
      {"x '\\n", "unterminated character literal", 2},
      {"r#\"x\"", "unterminated raw string", 0},
      {"a br##\"x\"#", "unterminated raw string", 2},
      {"r##x", "invalid raw string literal", 0},
      {"/* x", "unterminated block comment", 0},
      {"a /* /* */", "unterminated block comment", 2},
      {"( ]", "mismatched closing delimiter", 2},
      {"a )", "unexpected closing delimiter", 2},
      {"{ (a }", "mismatched closing delimiter", 5},
      {"(a", "unclosed delimiter `(`", 0},
      {"a \\ b", "unknown start of token: \\", 2},
      {"`", "unknown start of token: `", 0},
      {"a\x01", "unknown start of token: \\u{1}", 1},
      {"a \xff b", "invalid UTF-8", 2},
      {"\xc0\x80", "invalid UTF-8", 0},
      {"x \xed\xa0\x80", "invalid UTF-8", 2},
  };
  for (const Case& c : cases) {
    Arena arena;
    SourceMap map;
    LexResult r = lex(c.src, arena, map);
    // Unlike in check, a failed ASSERT here ends the whole table.
    ASSERT_TRUE(r.error) << c.src;
    EXPECT_NE(r.error->message.find(c.message), std::string::npos) << c.src << ": " << r.error->message;
    EXPECT_EQ(r.error->offset, c.offset) << c.src;
    // Whatever came before the error still nests properly.
    for (std::uint32_t i = 0; i < r.tokens.size(); ++i) {
      // next(i) is the index just past the group's contents. It must stay within the list even for
      // a group the error left open, or a walk by trees would run off the end.
      if (r.tokens[i].is_group()) {
        EXPECT_LE(r.tokens[i].next(i), r.tokens.size()) << c.src;
      }
    }
  }
}

TEST(Lexer, SpansAndOrigins) {
  testing::Source src("f(a, 'b) /// d\nx");
  // Tokens made from one piece of source share its span: `'` and `b` both cover `'b`, and all the
  // doc attribute's tokens cover `/// d`.
  EXPECT_EQ(testing::spans(src.tokens, src),
            "f@f ()@(a, 'b) a@a ,@, '@'b b@'b #@/// d []@/// d doc@/// d =@/// d \" d\"@/// d x@x");
  EXPECT_EQ(src.covered(src.tokens[1].span_open), "(");
  EXPECT_EQ(src.covered(src.tokens[1].span_close), ")");
  EXPECT_EQ(src.covered(src.tokens[7].span_open), "/// d");
  ASSERT_FALSE(src.map.ranges.empty());
  // Range 0 of a Source is its whole text.
  EXPECT_EQ(src.map.ranges[0].lo, 0u);
  EXPECT_EQ(src.map.ranges[0].hi, src.text.size());
  // A token's origin is its own index in the flat list.
  for (std::uint32_t i = 0; i < src.tokens.size(); ++i) EXPECT_EQ(src.tokens[i].origin, i);
}

TEST(Lexer, AppendsToAnExistingSourceMap) {
  Arena arena;
  SourceMap map;
  map.add(0, 100);
  map.add(5, 6);
  LexResult r = lex("a", arena, map);
  ASSERT_EQ(r.tokens.size(), 1u);
  // Span ids index map.ranges. With two ranges there already, the token gets id 2 and the map
  // grows to 3.
  EXPECT_EQ(r.tokens[0].span, 2u);
  EXPECT_EQ(map.ranges.size(), 3u);
}

// The compiler's and standard library's own sources, where installed: every
// file lexes, and every group's length stays inside its parent.
TEST(Lexer, RustcSourceTreeLexes) {
  namespace fs = std::filesystem;
  const fs::path root = "/usr/src/rustc-1.63.0";
  if (!fs::exists(root / "library")) GTEST_SKIP() << "no rustc sources at " << root;
  std::size_t files = 0;
  for (const char* sub : {"compiler", "library"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / sub)) {
      if (!entry.is_regular_file() || entry.path().extension() != ".rs") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      const std::string text = ss.str();
      Arena arena;
      SourceMap map;
      LexResult r = lex(text, arena, map);
      ++files;
      ASSERT_FALSE(r.error) << entry.path() << " at byte " << r.error->offset << ": " << r.error->message;
      // Stack of the ends of the enclosing groups. The bottom entry is the token count, which i
      // never reaches inside the loop, so the stack is never empty when back() is read.
      std::vector<std::uint32_t> ends{static_cast<std::uint32_t>(r.tokens.size())};
      for (std::uint32_t i = 0; i < r.tokens.size(); ++i) {
        while (ends.back() == i) ends.pop_back();
        if (r.tokens[i].is_group()) {
          // A child may end together with its parent but not after it.
          ASSERT_LE(r.tokens[i].next(i), ends.back()) << entry.path();
          ends.push_back(r.tokens[i].next(i));
        }
      }
    }
  }
  // Without this, a tree with few or no .rs files would pass unnoticed.
  EXPECT_GT(files, 1000u);
}

}  // namespace
}  // namespace zv
