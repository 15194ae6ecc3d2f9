// The lexer against rustc itself: a throw-away proc macro prints the tokens
// rustc hands it, and they must match ours in kind, text, spacing and span.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/arena.h"
#include "lexer/lexer.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Writes one line per token to the path in DUMP_OUT: kind, text, then start and end as
// line:column. A group prints its `g` line, then its contents by recursion, then `e`. Newlines
// inside literals become `\n` so that a token stays on one line. our_dump must produce the same
// format byte for byte, so change both together.
constexpr const char* kDumpMacro = R"rs(
extern crate proc_macro;
use proc_macro::{Delimiter, Spacing, TokenStream, TokenTree};
use std::fmt::Write;

fn walk(ts: TokenStream, out: &mut String) {
    for tt in ts {
        let (a, b) = (tt.span().start(), tt.span().end());
        let at = format!("{}:{}-{}:{}", a.line(), a.column(), b.line(), b.column());
        match tt {
            TokenTree::Ident(i) => writeln!(out, "i {} {}", i, at),
            TokenTree::Punct(p) => {
                let j = if p.spacing() == Spacing::Joint { "J" } else { "A" };
                writeln!(out, "p {} {} {}", p.as_char(), j, at)
            }
            TokenTree::Literal(l) => writeln!(out, "l {} {}", l.to_string().replace('\n', "\\n"), at),
            TokenTree::Group(g) => {
                let d = match g.delimiter() {
                    Delimiter::Parenthesis => "(",
                    Delimiter::Brace => "{",
                    Delimiter::Bracket => "[",
                    Delimiter::None => "~",
                };
                writeln!(out, "g {} {}", d, at).unwrap();
                walk(g.stream(), out);
                writeln!(out, "e")
            }
        }
        .unwrap();
    }
}

#[proc_macro]
pub fn dump(input: TokenStream) -> TokenStream {
    let mut out = String::new();
    walk(input, &mut out);
    std::fs::write(std::env::var("DUMP_OUT").unwrap(), out).unwrap();
    TokenStream::new()
}
)rs";

// Every literal and spacing form, comments, doc comments and their escapes.
constexpr const char* kFixture = R"rs(
c"x" cr"y" cr#"z"# br##"w"## b'\x7f' b"\n" '\u{1F600}' 'é' 'r#a 'static '_ 'a'b
1. + 1.0e5f32 1e-3 0b1_0u8 0o7 0xAbC_i64 1_000_000 1..=2 1.foo() x.0.1 1.0.1 2.e3 1f32 0.1E+2
a::<b>() -> => ..= ... >>= <<= && || != |x| x?; #![allow(x)] $y @ ~ ^= %= |= &'a &&'a
/* a /* b */ c */ /**/ /***/ /** doc /* nested */ */ /*! inner */ //// no
/// "# and \ and 'q' and	tab
/// zero​width e◌́ nbsp crab 🦀
//! inner line
r#match r#_x é ŝ_1 _ "s"suf 1.0_f64 0u8
"a\
   b" "multi
line" r#"raw "quoted""#
+/**/+ +//c
+ :: #[x] x= =x
)rs";

// Binary mode keeps the bytes as they are. A file that can't be opened reads as an empty string.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Our tokens of the macro's input (the brace group of `dump::dump!{…}`) in
// the proc macro's format.
std::string our_dump(const std::string& text) {
  Arena arena;
  SourceMap map;
  LexResult r = lex(text, arena, map);
  // The error text takes the place of the dump, so the comparison fails on its first line and
  // shows it.
  if (r.error) return "lex error: " + r.error->message;
  // Position of every byte offset as line:column, both from 1. The extra slot is for text.size(),
  // which a span that ends the text has as its hi.
  std::vector<std::string> at(text.size() + 1);
  for (std::size_t i = 0, line = 1, col = 1; i <= text.size(); ++i) {
    at[i] = std::to_string(line) + ":" + std::to_string(col);
    if (i == text.size()) break;
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) {
      ++col;
    }
  }
  auto range = [&](SpanId s) { return at[map.ranges[s].lo] + "-" + at[map.ranges[s].hi]; };
  const TokenVec& t = r.tokens;
  std::string out;
  // Flat indexes at which the open groups end, innermost last.
  std::vector<std::size_t> ends;
  const std::size_t end = t.size();
  // The `e` of a non-empty group is written on reaching the token after it. kFixture ends with a
  // plain `x` outside any inner group, so those groups are all closed before the loop stops.
  for (std::size_t i = 6; i < end; ++i) {  // past `dump :: dump ! {`
    // A loop, since several groups can end at one index: in `((a))` with the outer group at 10,
    // both end at 13.
    while (!ends.empty() && ends.back() == i) {
      out += "e\n";
      ends.pop_back();
    }
    const Token& k = t[i];
    switch (k.kind) {
      case TokKind::Ident: out += "i " + std::string(k.text) + " " + range(k.span) + "\n"; break;
      case TokKind::Punct:
        out += std::string("p ") + k.ch + (k.spacing == Spacing::Joint ? " J " : " A ") + range(k.span) + "\n";
        break;
      case TokKind::Literal: {
        std::string lit(k.text);
        // p need not move past the replacement, because that holds no real newline and the next
        // find goes on from there.
        for (std::size_t p = 0; (p = lit.find('\n', p)) != std::string::npos;) lit.replace(p, 1, "\\n");
        out += "l " + lit + " " + range(k.span) + "\n";
        break;
      }
      case TokKind::Group: {
        const char* d = k.delim == Delim::Paren ? "(" : k.delim == Delim::Brace ? "{" : "[";
        out += std::string("g ") + d + " " + range(k.span) + "\n";
        // An empty group has no contents to wait for, so its `e` follows at once.
        if (k.len == 0) {
          out += "e\n";
        } else {
          ends.push_back(i + 1 + k.len);
        }
        break;
      }
    }
  }
  return out;
}

TEST(LexerAgainstRustc, TokensMatchWhatRustcHandsAProcMacro) {
  if (std::system("rustc --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no rustc on PATH";
  // The process id keeps runs at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("zv_lexer_rustc_" + std::to_string(getpid()));
  fs::create_directories(dir);
  // The temporary stream closes at the end of the statement, so the file is complete before rustc
  // reads it.
  std::ofstream(dir / "dump.rs") << kDumpMacro;
  const std::string text = std::string("dump::dump!{") + kFixture + "}\n";
  std::ofstream(dir / "c.rs") << text;
  const std::string d = dir.string();
  // Two steps joined by `&&`: build the macro as a library, then compile c.rs against it, which
  // runs the macro and writes theirs.txt. Metadata output is enough because expansion is all that
  // matters here.
  const std::string build = "rustc --edition 2021 --crate-type proc-macro " + d + "/dump.rs -o " + d +
                            "/libdump.so >" + d + "/log 2>&1 && DUMP_OUT=" + d +
                            "/theirs.txt rustc --edition 2021 --crate-type lib --cap-lints allow --emit=metadata"
                            " --extern dump=" + d + "/libdump.so " + d + "/c.rs -o " + d + "/c.rmeta >>" + d +
                            "/log 2>&1";
  // On failure the test returns here and the directory stays behind, since remove_all is the last
  // statement.
  ASSERT_EQ(std::system(build.c_str()), 0) << read(dir / "log");

  std::istringstream theirs(read(dir / "theirs.txt")), ours(our_dump(text));
  std::string a, b;
  // Both dumps are read in step and the test stops at the first difference, because one extra or
  // lost token would shift all the lines after it.
  for (int line = 1; std::getline(theirs, a); ++line) {
    ASSERT_TRUE(std::getline(ours, b)) << "ours ends early; rustc has line " << line << ": " << a;
    ASSERT_EQ(b, a) << "line " << line;
  }
  EXPECT_FALSE(std::getline(ours, b)) << "ours has more: " << b;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zv
