/*
 * Checks the byte buffers that carry token streams into the core and expansions out of it. Buf and
 * wrap build input by hand, which decode_streams must turn into tokens or reject; encode_output
 * results are described by entries() and rebuilt with fuzz::read_output, then compared through
 * expect_same. An input buffer is a stream count, then for each stream an entry count and its
 * entries. An output buffer is the length and text of its runs, then an entry count and the
 * entries, where a text entry stands for the next run and a splice for an input tree. The last
 * test takes the same path through zv_expand.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/abi.h"
#include "core/arena.h"
#include "core/codec.h"
#include "core/expansions.h"
#include "fuzz_common.h"
#include "lexer/lexer.h"
#include "support/output_bytes.h"
#include "testing.h"

namespace zv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Hand-written buffers.
struct Buf {
  // Each writer appends here and returns the Buf itself, so calls chain and the finished bytes are
  // taken with `.b` at the end.
  Bytes b;
  Buf& u8(std::uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Buf& kind(EntryKind k) { return u8(static_cast<std::uint8_t>(k)); }
  Buf& u32(std::uint32_t v) {
    // Lowest byte first: 5 becomes 05 00 00 00.
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    return *this;
  }
  Buf& ident(std::uint32_t span, std::string_view s) {
    // The length counts bytes and no terminator follows, so ident(4, "ab") takes 1 + 4 + 4 + 2 =
    // 11 bytes.
    kind(EntryKind::Ident).u32(span).u32(static_cast<std::uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Buf& punct(char c, bool joint, std::uint32_t span) { return kind(EntryKind::Punct).u8(static_cast<std::uint8_t>(c)).u8(joint).u32(span); }
  // The group's own, opening and closing spans become span, span + 1 and span + 2, so a mix-up
  // between them shows. `inside` counts the entries within at any depth, not only direct children.
  // The whole entry is 18 bytes.
  Buf& group(std::uint8_t delim, std::uint32_t span, std::uint32_t inside) {
    return kind(EntryKind::Group).u8(delim).u32(span).u32(span + 1).u32(span + 2).u32(inside);
  }
  Buf& splice(std::uint32_t index) { return kind(EntryKind::Splice).u32(index); }
  // Only the kind byte: the text itself lies in the head of the buffer, and the nth text entry
  // stands for the nth run there.
  Buf& text() { return kind(EntryKind::Text); }
  // The head of an output buffer: the text of its runs.
  Buf& runs(std::string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
};

// A one-stream buffer around an encoded stream.
Bytes wrap(const std::vector<Bytes>& streams) {
  // Each stream must already begin with its own entry count; only the number of streams is added
  // in front.
  Buf b;
  b.u32(static_cast<std::uint32_t>(streams.size()));
  for (const Bytes& s : streams) b.b.insert(b.b.end(), s.begin(), s.end());
  return b.b;
}

// Origins are left out, because decoding gives every token a new one and the tests that care check
// them apart. The ASSERT on sizes leaves only this helper, before any index can run past the
// shorter span.
void expect_same(TokenSpan a, TokenSpan b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Token &x = a[i], &y = b[i];
    EXPECT_EQ(x.kind, y.kind) << i;
    EXPECT_EQ(x.text, y.text) << i;
    EXPECT_EQ(x.span, y.span) << i;
    EXPECT_EQ(x.len, y.len) << i;
    EXPECT_EQ(x.ch, y.ch) << i;
    EXPECT_EQ(x.spacing, y.spacing) << i;
    EXPECT_EQ(x.delim, y.delim) << i;
    EXPECT_EQ(x.span_open, y.span_open) << i;
    EXPECT_EQ(x.span_close, y.span_close) << i;
  }
}

TEST(Codec, RoundTripKeepsEveryTokenAndNumbersEntriesAcrossStreams) {
  testing::Source args("x = \"s\", 'a");
  testing::Source item("/// doc\nasync fn f() { g(1.0, [h]); }");
  TokenVec with_invisible = item.tokens;
  // An invisible group, as the host may hand in.
  Token none;
  // Its length of 1 covers the token of `args` that is inserted right behind it, and the tokens of
  // `item` follow outside the group.
  none.kind = TokKind::Group;
  none.delim = Delim::None;
  none.len = 1;
  none.span = 3;
  with_invisible.insert(with_invisible.begin(), none);
  with_invisible.insert(with_invisible.begin() + 1, args.tokens[0]);

  Bytes buf = wrap({encode_stream_plain(args.tokens), encode_stream_plain(with_invisible)});
  auto decoded = decode_streams(buf.data(), buf.size());
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->size(), 2u);
  expect_same((*decoded)[0], args.tokens);
  expect_same((*decoded)[1], with_invisible);
  std::uint32_t flat = 0;
  // Numbering does not restart per stream: the first has six tokens (`'a` is two), so the
  // invisible group that begins the second has origin 6.
  for (const TokenVec& s : *decoded)
    for (const Token& t : s) EXPECT_EQ(t.origin, flat++);

  // No bytes at all fails, since even the stream count is missing, while a count of zero is a
  // valid buffer with no streams.
  auto empty = decode_streams(nullptr, 0);
  EXPECT_FALSE(empty);
  Bytes none_at_all = wrap({});
  auto zero = decode_streams(none_at_all.data(), none_at_all.size());
  ASSERT_TRUE(zero);
  EXPECT_TRUE(zero->empty());
}

TEST(Codec, SplicesReplaceInputTreesAndGroupCountsCountEncodedEntries) {
  // { a b ( c ) } ; where `a` and the paren group are input copies.
  TokenVec out(6);
  // The brace group holds four tokens but only three entries once encoded: splice 5 for `a`, a run
  // for `b`, and splice 7, which brings `c` along with its paren group. Hence the 3 in its entry
  // below, and 5 entries in all with the group itself and the run for `;`.
  out[0].kind = TokKind::Group;
  out[0].delim = Delim::Brace;
  out[0].len = 4;
  out[0].span = 1;
  out[0].span_open = 2;
  out[0].span_close = 3;
  out[1].kind = TokKind::Ident;
  out[1].text = "a";
  out[1].origin = 5;
  out[2].kind = TokKind::Ident;
  out[2].text = "b";
  out[3].kind = TokKind::Group;
  out[3].delim = Delim::Paren;
  out[3].len = 1;
  out[3].origin = 7;
  out[4].kind = TokKind::Ident;
  out[4].text = "c";
  out[4].origin = 8;
  out[5].kind = TokKind::Punct;
  out[5].ch = ';';
  Bytes want = Buf()
                   .runs("(b)(; )")
                   .u32(5)
                   .group(1, 1, 3)
                   .splice(5)
                   .text()
                   .splice(7)
                   .text()
                   .b;
  EXPECT_EQ(encode_output(out), want);

  // The plain encoding writes each token in full even where it has an origin, since decode_streams
  // rejects splices.
  Bytes plain = encode_stream_plain(out);
  Bytes framed = wrap({plain});
  auto back = decode_streams(framed.data(), framed.size());
  ASSERT_TRUE(back);
  expect_same((*back)[0], out);
}

// What each top-level and nested entry of an output buffer is, in order:
// "t<text>" for a text run, "i", "p", "l", "g" for single entries.
std::string entries(const Bytes& buf) {
  // Returns "bad runs" when the head does not lex into paren groups, "bad" for an entry it does
  // not expect (splices among them) or a text entry without a run, and "unused runs" when runs are
  // left over.
  std::string kinds;
  auto u32 = [&](std::size_t at) {
    std::uint32_t n = 0;
    // `at` throws on an index past the end, so a wrong length stops the test instead of reading
    // beyond the buffer.
    for (int k = 0; k < 4; ++k) n |= std::uint32_t{buf.at(at + k)} << (8 * k);
    return n;
  };
  // Each run is the text between a top-level group's delimiters.
  std::string_view head(reinterpret_cast<const char*>(buf.data() + 4), u32(0));
  Arena arena;
  SourceMap map;
  // Lexing the head, rather than searching it for `)`, keeps a parenthesis inside a run or a
  // string literal from ending the run early.
  LexResult lexed = lex(head, arena, map);
  if (lexed.error) return "bad runs";
  std::vector<std::string> runs;
  // next(i) steps over a group's contents, so only the outermost parentheses are taken as run
  // borders.
  for (std::uint32_t i = 0; i < lexed.tokens.size(); i = lexed.tokens[i].next(i)) {
    const Token& g = lexed.tokens[i];
    if (!g.is_group(Delim::Paren)) return "bad runs";
    // From the end of the opening parenthesis to the start of the closing one, so spaces at the
    // end of a run are kept and compared.
    std::uint32_t from = map.ranges[g.span_open].hi, to = map.ranges[g.span_close].lo;
    runs.emplace_back(head.substr(from, to - from));
  }
  // The 8 bytes besides the head are its length and the entry count. The count is not used: the
  // loop reads on to the end of the buffer.
  std::size_t pos = 8 + head.size(), next_run = 0;
  // `pos` stands at a text length; the step passes over its 4 bytes and the text.
  auto skip_text = [&] { pos += 4 + u32(pos); };
  while (pos < buf.size()) {
    switch (static_cast<EntryKind>(buf[pos++])) {
      case EntryKind::Ident: pos += 4; skip_text(); kinds += "i "; break;
      // One byte each for the character and the spacing, four for the span. A group below has one
      // for the delimiter, twelve for three spans and four for its entry count: 17.
      case EntryKind::Punct: pos += 6; kinds += "p "; break;
      case EntryKind::Literal: pos += 4; skip_text(); kinds += "l "; break;
      case EntryKind::Group: pos += 17; kinds += "g "; break;
      case EntryKind::Text:
        if (next_run == runs.size()) return "bad";
        kinds += "t<" + runs[next_run++] + "> ";
        break;
      default: return "bad";
    }
  }
  return next_run == runs.size() ? kinds : "unused runs";
}

// Call-site tokens that lex back unchanged travel as text; the rest as
// entries. Each buffer rebuilds, through the lexer (checked against
// rustc's), to exactly the tokens that went in.
TEST(Codec, CallSiteRunsTravelAsTextThatLexesBackToTheSameTokens) {
  auto punct = [](char c, bool joint) {
    Token t;
    t.kind = TokKind::Punct;
    t.ch = c;
    t.spacing = joint ? Spacing::Joint : Spacing::Alone;
    return t;
  };
  auto word = [](TokKind kind, std::string_view text, SpanId span = kCallSite) {
    Token t;
    t.kind = kind;
    t.text = text;
    t.span = span;
    return t;
  };
  struct Case {
    const char* source;  // lexed, then every span set to the call site
    const char* entries;
  } cases[] = {
      {"a :: b ! (\"m\\n\\\"\" , 1u32 ) ;", "t<a::b! (\"m\\n\\\"\", 1u32); > "},
      {"=> '_ && 'static ...", "t<=> '_&& 'static... > "},
      {"#![a] #[b]", "t<#! [a]# [b]> "},
      {"x r#type y", "t<x> i t<y> "},
      {"f('a', 1.5, -1, b\"x\", \"\\u{41}\", 0x1F)", "t<f> g l t<, > l t<, - 1, > l t<, > l t<, 0x1F> "},
      {"&'a x", "t<& 'a x> "},
      {"é x", "i t<x> "},
      // Spaces only where the pieces would merge or turn joint.
      {"r # x b \"s\" br 'x' 1 . max a . 0 # \"g\" / / $ crate", "t<r #x b \"s\" br> l t<1 .max a. 0 # \"g\" / / $crate> "},
  };
  for (const Case& c : cases) {
    testing::Source src(c.source);
    TokenVec toks = src.tokens;
    for (Token& t : toks) {
      // A token with an origin could go back as a splice and one with another span cannot go into
      // a run, so both are cleared to leave spelling and spacing as the only reasons for an entry.
      t.span = t.span_open = t.span_close = kCallSite;
      t.origin = kNoOrigin;
    }
    Bytes buf = encode_output(toks);
    EXPECT_EQ(entries(buf), c.entries) << c.source;
    Arena arena;
    auto back = fuzz::read_output(buf.data(), buf.size(), {}, arena);
    ASSERT_TRUE(back) << c.source;
    expect_same(*back, toks);
  }

  // Built by hand: spacings and spans that a run cannot carry.
  Token paren;
  // These three groups are patterns: each case below copies one and sets its length to the tokens
  // that follow inside it.
  paren.kind = TokKind::Group;
  paren.delim = Delim::Paren;
  Token invisible = paren;
  invisible.delim = Delim::None;
  Token own_open = paren;
  own_open.span_open = 2;
  struct Built {
    const char* what;
    TokenVec toks;
    const char* entries;
  } built[] = {
      {"joint before an identifier", {punct('-', true), word(TokKind::Ident, "x")}, "p t<x> "},
      {"joint at the end of a group", {[&] { Token g = paren; g.len = 1; return g; }(), punct('+', true)}, "g p "},
      {"would open a comment", {punct('/', true), punct('/', false), punct('/', true), punct('*', false)},
       "p t</ > p t<* > "},
      {"joint before another span", {punct('+', true), [&] { Token p = punct('=', false); p.span = 1; return p; }()},
       "p p "},
      {"alone lifetime mark", {punct('\'', false), word(TokKind::Ident, "a")}, "p t<a> "},
      {"literal with a sign", {word(TokKind::Literal, "-1"), punct(';', false)}, "l t<; > "},
      {"mixed group", {[&] { Token g = paren; g.len = 2; return g; }(), word(TokKind::Ident, "a"),
                       word(TokKind::Ident, "b", 1)},
       "g t<a> i "},
      {"invisible group", {[&] { Token g = invisible; g.len = 1; return g; }(), word(TokKind::Ident, "a")},
       "g t<a> "},
      {"group with its own open span", {[&] { Token g = own_open; g.len = 1; return g; }(), word(TokKind::Ident, "a")},
       "g t<a> "},
  };
  // Each case holds something that text would lose. `-` joint before `x` would lex back as alone,
  // `//` would start a comment, and a span other than the call site has no place in a run. Only
  // the tokens concerned become entries: the mixed group gives `g t<a> i`, with `a` still sent as
  // text.
  for (const Built& b : built) {
    Bytes buf = encode_output(b.toks);
    EXPECT_EQ(entries(buf), b.entries) << b.what;
    Arena arena;
    auto back = fuzz::read_output(buf.data(), buf.size(), {}, arena);
    ASSERT_TRUE(back) << b.what;
    expect_same(*back, b.toks);
  }
}

// Words are checked several characters at a time: one that may not go into
// a run is found at any place, in a word of any length.
TEST(Codec, EveryCharacterOfAWordDecidesWhetherItTravelsAsText) {
  for (std::size_t len = 1; len <= 20; ++len) {
    std::string ident;
    // The five characters repeat, so length 7 gives `aZ_9xaZ`, and the number made from it is
    // `1Z_9xaZ`.
    for (std::size_t k = 0; k < len; ++k) ident += "aZ_9x"[k % 5];
    const std::string number = "1" + ident.substr(1);
    for (const auto& [kind, good, entry] : {std::tuple{TokKind::Ident, ident, "i "},
                                            std::tuple{TokKind::Literal, number, "l "}}) {
      Token t;
      t.kind = kind;
      t.text = good;
      EXPECT_EQ(entries(encode_output(TokenVec{t})), "t<" + good + "> ") << good;
      // First, middle and last place; in a word of one character all three are the same.
      for (std::size_t pos : {std::size_t{0}, len / 2, len - 1}) {
        // An ASCII character that no plain word has, the last ASCII code, and a two-byte UTF-8
        // letter whose bytes have the high bit set. The last one also makes the word one byte
        // longer.
        for (const char* bad : {"$", "\x7f", "\xc3\xa9"}) {
          std::string text = good;
          text.replace(pos, 1, bad);
          t.text = text;
          EXPECT_EQ(entries(encode_output(TokenVec{t})), entry) << text;
        }
      }
    }
  }
}

// rustc lexes groups recursively, so a run holds only shallow ones; a deep
// nest still encodes, without recursion, into entries around runs.
TEST(Codec, DeepCallSiteNestingSplitsIntoEntriesAroundShallowRuns) {
  constexpr std::uint32_t kDepth = 100'000;
  TokenVec toks(kDepth + 1);
  for (std::uint32_t i = 0; i < kDepth; ++i) {
    toks[i].kind = TokKind::Group;
    toks[i].delim = Delim::Bracket;
    // The outermost group counts all 100,000 tokens after it, the innermost just the `x`.
    toks[i].len = kDepth - i;
  }
  toks[kDepth].kind = TokKind::Ident;
  toks[kDepth].text = "x";
  Bytes buf = encode_output(toks);
  std::string kinds = entries(buf);
  std::string inner = "t<" + std::string(32, '[') + "x" + std::string(32, ']') + "> ";
  ASSERT_GE(kinds.size(), inner.size());
  EXPECT_EQ(kinds.substr(kinds.size() - inner.size()), inner);
  // Each group sent as an entry prints as two characters, `g `, so the first run starts at 2 *
  // (100,000 - 32) = 199,936, which shows that exactly the 32 innermost groups went into it.
  EXPECT_EQ(kinds.find('t'), 2 * std::size_t{kDepth - 32});
  Arena arena;
  auto back = fuzz::read_output(buf.data(), buf.size(), {}, arena);
  ASSERT_TRUE(back);
  expect_same(*back, toks);
}

// A copy of an input tree goes back as a splice, so an edit to it would be
// lost: the check finds any.
TEST(Codec, SpliceCheckFindsEditedCopiesOfInputTrees) {
  testing::Source args("a");
  testing::Source item("f(x, y) z");
  std::vector<TokenVec> inputs{args.tokens, item.tokens};
  std::uint32_t flat = 0;
  for (TokenVec& s : inputs)
    for (Token& t : s) t.origin = flat++;
  // `(x, y)` sits at flat index 2 (after `a` and `f`).
  TokenVec copy(inputs[1].begin() + 1, inputs[1].begin() + 5);
  // It has no origin, so there is no input tree to compare it with and the check must let it pass.
  Token made;
  made.text = "made";
  TokenVec fine = copy;
  fine.insert(fine.begin(), made);
  fine.push_back(inputs[1][5]);
  // Passes with a made token, the four tokens of the paren group (origins 2 to 5) and `z` (origin
  // 6) side by side.
  EXPECT_TRUE(splices_intact(fine, inputs));

  struct Case {
    const char* what;
    void (*edit)(TokenVec&);
  } cases[] = {
      {"text of a token inside", [](TokenVec& t) { t[1].text = "w"; }},
      {"span of the group", [](TokenVec& t) { t[0].span = 99; }},
      {"close span of the group", [](TokenVec& t) { t[0].span_close = 99; }},
      {"spacing inside", [](TokenVec& t) { t[2].spacing = Spacing::Joint; }},
      {"token dropped", [](TokenVec& t) { t.erase(t.begin() + 3); t[0].len = 2; }},
      {"token added", [](TokenVec& t) { t.insert(t.begin() + 1, Token{}); t[0].len = 4; }},
      {"origin past the input", [](TokenVec& t) { t[0].origin = 1000; }},
  };
  for (const Case& c : cases) {
    // `copy` is `(`, `x`, `,`, `y` with a group length of 3. An edit that adds or drops a token
    // also corrects that length, so the tree stays well formed and only the comparison with the
    // input can find the change.
    TokenVec edited = copy;
    c.edit(edited);
    EXPECT_FALSE(splices_intact(edited, inputs)) << c.what;
  }
}

// Empty streams start where the next one does: a splice of the stream after
// them is found in that stream, not in an empty one.
TEST(Codec, SpliceCheckFindsTheStreamPastEmptyOnes) {
  testing::Source a("a b"), c("c");
  std::vector<TokenVec> inputs{{}, a.tokens, {}, {}, c.tokens, {}};
  std::uint32_t flat = 0;
  for (TokenVec& s : inputs)
    for (Token& t : s) t.origin = flat++;
  // The origins are 0 and 1 for `a` and `b`, and 2 for `c`. Streams 2, 3 and 4 all start at 2, so
  // a lookup of 2 must go on to the last of them, the one that has a token.
  EXPECT_TRUE(splices_intact(TokenVec{inputs[4][0], inputs[1][1], inputs[1][0]}, inputs));
  TokenVec wrong{inputs[4][0]};
  wrong[0].text = "b";
  EXPECT_FALSE(splices_intact(wrong, inputs));
}

TEST(Codec, MalformedBuffersAreRejected) {
  // Three entries, the group holding the other two: 4 + 4 + 18 + 11 + 7 = 44 bytes, so the loop
  // below tries 44 cuts.
  const Bytes valid = wrap({Buf().u32(3).group(0, 1, 2).ident(4, "ab").punct(',', true, 5).b});
  ASSERT_TRUE(decode_streams(valid.data(), valid.size()));
  // Every truncation of a valid buffer, down to nothing.
  for (std::size_t n = 0; n < valid.size(); ++n) {
    Bytes cut(valid.begin(), valid.begin() + n);
    EXPECT_FALSE(decode_streams(cut.data(), cut.size())) << n;
  }
  // Each buffer breaks one rule. Huge counts and lengths must be refused against the bytes that
  // are left, and a group length of 0xffffffff must not wrap round to a small end. In "group past
  // its parent" the inner group's entry does exist in the stream, but lies outside the outer
  // group, which has room for the inner one alone.
  struct Case {
    const char* what;
    Bytes buf;
  } cases[] = {
      {"trailing byte", [&] { Bytes b = valid; b.push_back(0); return b; }()},
      {"stream count past the end", Buf().u32(0xffffffffu).u32(0).b},
      {"entry count past the end", Buf().u32(1).u32(0x10000000u).punct(',', false, 0).b},
      {"text length past the end", Buf().u32(1).u32(1).kind(EntryKind::Ident).u32(0).u32(0xfffffff0u).u8('a').b},
      {"empty identifier", Buf().u32(1).u32(1).ident(0, "").b},
      {"group past its stream", Buf().u32(1).u32(2).group(0, 0, 2).ident(0, "a").b},
      {"group past its parent", Buf().u32(1).u32(3).group(0, 0, 1).group(1, 0, 1).ident(0, "a").b},
      {"group length overflow", Buf().u32(1).u32(1).group(0, 0, 0xffffffffu).b},
      {"splice in input", Buf().u32(1).u32(1).splice(0).b},
      {"unknown kind", Buf().u32(1).u32(1).u8(9).u32(0).u8(0).u8(0).b},
      {"bad spacing", Buf().u32(1).u32(1).kind(EntryKind::Punct).u8(',').u8(2).u32(0).b},
      {"bad delimiter", Buf().u32(1).u32(1).group(4, 0, 0).b},
  };
  for (const Case& c : cases) EXPECT_FALSE(decode_streams(c.buf.data(), c.buf.size())) << c.what;
}

TEST(Codec, MillionDeepNestingDecodesEncodesAndPrintsWithoutRecursion) {
  constexpr std::uint32_t kDepth = 1'000'000;
  Buf b;
  b.u32(1).u32(kDepth);
  // Every group holds all those after it: the first 999,999, the last none.
  for (std::uint32_t i = 0; i < kDepth; ++i) b.group(0, 0, kDepth - 1 - i);
  auto decoded = decode_streams(b.b.data(), b.b.size());
  ASSERT_TRUE(decoded);
  const TokenVec& toks = (*decoded)[0];
  ASSERT_EQ(toks.size(), kDepth);
  EXPECT_EQ(toks[0].len, kDepth - 1);
  EXPECT_EQ(toks.back().len, 0u);
  EXPECT_EQ(count_trees(toks), 1u);

  Bytes again = wrap({encode_stream_plain(toks)});
  EXPECT_EQ(again, b.b);
  std::string text = to_string(toks);
  // The innermost group prints as `()` and each one around it adds `( ` and ` )`: 4 * (n - 1) + 2
  // characters, such as 10 for `( ( () ) )`. The `()` comes after n - 1 opening pairs, at 2 * (n -
  // 1).
  EXPECT_EQ(text.size(), 4 * std::size_t{kDepth} - 2);
  EXPECT_EQ(text.find("()"), 2 * std::size_t{kDepth - 1});
  EXPECT_EQ(text.substr(text.size() - 5), ") ) )");
}

// The C entry point: decode, expand, encode, and never let a failure out.
TEST(Abi, ExpandsValidInputAndReportsBadInputAsInternalError) {
  // The bytes come with a length, so the string is built from both and needs no terminator.
  auto message = [](const ZvOutput& o) { return std::string(reinterpret_cast<const char*>(o.data), o.len); };
  struct Case {
    const char* what;
    std::uint32_t id;
    Bytes buf;
    const char* message;
  } failures[] = {
      {"malformed buffer", 0, Buf().u32(1).u32(5).b, "internal error: malformed token buffer"},
      {"unknown macro", 6, wrap({Buf().u32(0).b}), "internal error: unknown macro id"},
      {"attribute with one stream", 4, wrap({Buf().u32(0).b}), "internal error: wrong number of token streams"},
      {"function-like with two", 0, wrap({Buf().u32(0).b, Buf().u32(0).b}),
       "internal error: wrong number of token streams"},
  };
  for (const Case& c : failures) {
    ZvOutput o = zv_expand(c.id, c.buf.data(), c.buf.size());
    EXPECT_EQ(o.status, 1) << c.what;
    EXPECT_EQ(message(o), c.message) << c.what;
    // A failure message is an output buffer as well, so it goes back through zv_free with its
    // length just as an expansion does.
    zv_free(o.data, o.len);
  }

  // A valid call answers exactly the encoded expansion, splices included.
  struct Call {
    MacroId id;
    std::vector<const char*> streams;
  } calls[] = {
      {MacroId::Join, {"a, (b, c)"}},
      {MacroId::StreamSelect, {"a"}},
      {MacroId::Test, {"", "async fn f() { x }"}},
  };
  for (const Call& c : calls) {
    // Held by pointer, so the sources stay where they are while the vector grows.
    std::vector<std::unique_ptr<testing::Source>> sources;
    std::vector<Bytes> encoded;
    std::vector<TokenVec> inputs;
    std::uint32_t flat = 0;
    for (const char* text : c.streams) {
      sources.push_back(std::make_unique<testing::Source>(text));
      encoded.push_back(encode_stream_plain(sources.back()->tokens));
      inputs.push_back(sources.back()->tokens);
      // Numbers the tokens across streams as decode_streams does. Without this the expansion made
      // here would name other input trees in its splices than the one from zv_expand.
      for (Token& t : inputs.back()) t.origin = flat++;
    }
    Arena arena;
    // The expected bytes come from calling expand and encode_output directly, so the comparison
    // covers what zv_expand adds around them.
    Bytes want = encode_output(expand(c.id, inputs, arena));
    Bytes in = wrap(encoded);
    ZvOutput o = zv_expand(static_cast<std::uint32_t>(c.id), in.data(), in.size());
    ASSERT_EQ(o.status, 0) << message(o);
    EXPECT_EQ(Bytes(o.data, o.data + o.len), want) << c.streams[0];
    zv_free(o.data, o.len);
  }
}

}  // namespace
}  // namespace zv
