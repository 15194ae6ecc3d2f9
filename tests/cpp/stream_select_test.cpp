/*
 * Checks the expansion of the stream select macro, which turns a list of stream expressions into a
 * block that defines its own StreamSelect type and ends by constructing it. One test compares the
 * two-stream output in full, and the others look at what varies: separators, numbering, field
 * indices and the error for too few streams. Each expansion is made from a Source and an Arena
 * local to the test, and spans are read back through the Source they came from.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing.h"

namespace zv {
namespace {

using testing::Source;

TokenVec expand_stream_select(Source& src, Arena& arena) {
  return testing::expand(MacroId::StreamSelect, src, arena);
}

// Entries of testing::spans() whose span is not the call site: the user's
// tokens, which must be the only ones that keep their own spans.
std::vector<std::string> own_spans(TokenSpan toks, const Source& src) {
  std::vector<std::string> out;
  // Tokens are handed over singly, so each user token becomes one entry and the result shows both
  // their number and their order.
  for (const Token& t : toks)
    if (t.span != kCallSite) out.push_back(testing::spans(TokenSpan(&t, 1), src));
  return out;
}

// The two implementations for streams _0 and _1, as printed.
const std::string kWhere2 =
    "where _0 : __zorvane_crate :: stream :: Stream < Item = ITEM > + :: std :: marker :: Unpin , "
    "_1 : __zorvane_crate :: stream :: Stream < Item = ITEM > + :: std :: marker :: Unpin , ";
// Opens two braces, the impl's and the function's, which the text following each use has to close.
const std::string kPollNextSig =
    "{ type Item = ITEM ; fn poll_next ( mut self : :: std :: pin :: Pin < & mut Self > , "
    "cx : & mut __zorvane_crate :: task :: Context < '_ > ) -> "
    "__zorvane_crate :: task :: Poll < Option < Self :: Item >> { ";

// `_0` names a type parameter and variant, `__0` the borrowed slot and `___0` the flag for a
// stream that has ended. Flags are needed because stream_array borrows the slots, which can be set
// to None only after its block closes. A ready item is likewise stored and returned after that, so
// streams that ended earlier in the same pass are still cleared. In size_hint an unknown upper
// bound wins: hints (2, Some(5)) and (1, None) add up to (3, None).
const std::string kExpansion2 =
    "{ # [ derive ( Debug ) ] struct StreamSelect < _0 , _1 > ( Option < _0 > , Option < _1 > ) ; "
    "enum StreamEnum < _0 , _1 > { _0 ( _0 ) , _1 ( _1 ) , None , } "
    // impl for StreamEnum
    "impl < ITEM , _0 , _1 > __zorvane_crate :: stream :: Stream for StreamEnum < _0 , _1 > " +
    kWhere2 + kPollNextSig +
    "match self . get_mut () { "
    "Self :: _0 ( _0 ) => :: std :: pin :: Pin :: new ( _0 ) . poll_next ( cx ) , "
    "Self :: _1 ( _1 ) => :: std :: pin :: Pin :: new ( _1 ) . poll_next ( cx ) , "
    "Self :: None => panic ! ( \"StreamEnum::None should never be polled!\" ) , } } } "
    // impl for StreamSelect
    "impl < ITEM , _0 , _1 > __zorvane_crate :: stream :: Stream for StreamSelect < _0 , _1 > " +
    kWhere2 + kPollNextSig +
    "let Self ( ref mut __0 , ref mut __1 ) = self . get_mut () ; "
    "let mut ___0 = false ; let mut ___1 = false ; "
    "let mut any_pending = false ; let mut ready = None ; "
    "{ let mut stream_array = [ "
    "__0 . as_mut () . map ( | f | StreamEnum :: _0 ( f ) ) . unwrap_or ( StreamEnum :: None ) , "
    "__1 . as_mut () . map ( | f | StreamEnum :: _1 ( f ) ) . unwrap_or ( StreamEnum :: None ) ] ; "
    "__zorvane_crate :: async_await :: shuffle ( & mut stream_array ) ; "
    "for mut s in stream_array { if let StreamEnum :: None = s { continue ; } else { "
    "match __zorvane_crate :: stream :: Stream :: poll_next ( :: std :: pin :: Pin :: new ( & mut s ) , cx ) { "
    "r @ __zorvane_crate :: task :: Poll :: Ready ( Some ( _ ) ) => { ready = Some ( r ) ; break ; } , "
    "__zorvane_crate :: task :: Poll :: Pending => { any_pending = true ; } , "
    "__zorvane_crate :: task :: Poll :: Ready ( None ) => { match s { "
    "StreamEnum :: _0 ( _ ) => { ___0 = true ; } , StreamEnum :: _1 ( _ ) => { ___1 = true ; } , "
    "StreamEnum :: None => panic ! ( \"StreamEnum::None should never be polled!\" ) , } } , "
    "} } } } "
    "if ___0 { * __0 = None ; } if ___1 { * __1 = None ; } "
    "if let Some ( r ) = ready { return r ; } "
    "if any_pending { __zorvane_crate :: task :: Poll :: Pending } "
    "else { __zorvane_crate :: task :: Poll :: Ready ( None ) } } "
    "fn size_hint ( & self ) -> ( usize , Option < usize > ) { let mut s = ( 0 , Some ( 0 ) ) ; "
    "if let Some ( new_hint ) = self . 0 . as_ref () . map ( | s | s . size_hint () ) { "
    "s . 0 = usize :: saturating_add ( s . 0 , new_hint . 0 ) ; "
    "s . 1 = s . 1 . and_then ( | a | new_hint . 1 . and_then ( | b | usize :: checked_add ( a , b ) ) ) ; } "
    "if let Some ( new_hint ) = self . 1 . as_ref () . map ( | s | s . size_hint () ) { "
    "s . 0 = usize :: saturating_add ( s . 0 , new_hint . 0 ) ; "
    "s . 1 = s . 1 . and_then ( | a | new_hint . 1 . and_then ( | b | usize :: checked_add ( a , b ) ) ) ; } "
    "s } } "
    "StreamSelect ( Some ( a ) , Some ( b ) ) }";

// The user's expressions occur once each, in the closing constructor call, so exactly two tokens
// have spans of their own.
TEST(StreamSelect, TwoStreamsExpandTokenForToken) {
  Source src("a, b");
  Arena arena;
  TokenVec out = expand_stream_select(src, arena);
  EXPECT_EQ(testing::text(out), kExpansion2);
  // Only the user's expressions keep their spans.
  EXPECT_EQ(own_spans(out, src), (std::vector<std::string>{"a@a", "b@b"}));
}

TEST(StreamSelect, TrailingCommaLeavesNoTrace) {
  Source plain("a, b"), trailing("a, b,");
  Arena arena;
  TokenVec a = expand_stream_select(plain, arena);
  TokenVec b = expand_stream_select(trailing, arena);
  EXPECT_EQ(testing::text(b), testing::text(a));
  // Each result is read through its own source, as a span is an index into that source's table.
  // The comparison is of covered text, not of offsets.
  EXPECT_EQ(testing::spans(b, trailing), testing::spans(a, plain));
}

TEST(StreamSelect, TupleFieldIndicesAreLiterals) {
  // `self.0` must be a tuple-field access: the index is a literal token,
  // with no suffix, not an identifier.
  Source src("a, b");
  Arena arena;
  TokenVec out = expand_stream_select(src, arena);
  std::vector<std::string_view> indices;
  // Slides a window of three tokens over the output. Writing the bound as `i + 2 < size` avoids
  // the unsigned wrap that `size - 2` would give on a short output. `self . get_mut` does not
  // match, since its third token is an identifier.
  for (std::size_t i = 0; i + 2 < out.size(); ++i) {
    if (out[i].is_ident("self") && out[i + 1].is_punct('.') && out[i + 2].is_literal())
      indices.push_back(out[i + 2].text);
  }
  EXPECT_EQ(indices, (std::vector<std::string_view>{"0", "1"}));
}

// `a,` counts as one stream, so a trailing comma cannot satisfy the minimum of two. The error
// replaces the whole expansion and is spanned at the call site. It is compared as text because
// compile_errors() recognizes only the `:: core :: compile_error ! { }` form.
TEST(StreamSelect, FewerThanTwoStreamsIsACompileErrorInvocation) {
  for (const char* input : {"", "a", "a,"}) {
    SCOPED_TRACE(input);
    Source src(input);
    Arena arena;
    TokenVec out = expand_stream_select(src, arena);
    EXPECT_EQ(testing::text(out), "compile_error ! ( \"stream select macro needs at least two arguments.\" )");
    EXPECT_EQ(testing::spans(out, src),
              "compile_error@<call> !@<call> ()@<call> "
              "\"stream select macro needs at least two arguments.\"@<call>");
  }
}

TEST(StreamSelect, TopLevelCommasSeparateStreams) {
  struct Case {
    const char* input;
    const char* value;  // the final StreamSelect(…) expression
  };
  // Commas inside parentheses or braces belong to a group and do not split: `f(x, y), g` gives two
  // streams, not three. Repeating an expression is allowed, and each occurrence gets its own slot.
  const Case cases[] = {
      {"f(x, y), g", "StreamSelect ( Some ( f ( x , y ) ) , Some ( g ) )"},
      {"Vec::<(u8, u8)>::new().into_iter(), s", "StreamSelect ( Some ( Vec ::< ( u8 , u8 ) >:: new () . into_iter () ) , Some ( s ) )"},
      {"|x| x, { f(a, b) }", "StreamSelect ( Some ( | x | x ) , Some ( { f ( a , b ) } ) )"},
      {"s, s", "StreamSelect ( Some ( s ) , Some ( s ) )"},
      {"a, b, c", "StreamSelect ( Some ( a ) , Some ( b ) , Some ( c ) )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Source src(c.input);
    Arena arena;
    std::string out = testing::text(expand_stream_select(src, arena));
    std::string tail = std::string(c.value) + " }";
    // Must be fatal: if the output were shorter than the tail, the subtraction below would wrap
    // around and substr would throw.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  }
}

// Eleven streams bring in the two-digit number 10, which would expose a list that numbers its
// entries differently from the others.
TEST(StreamSelect, ElevenStreamsNumberEveryList) {
  std::string input, tynames, options, bindings, flags, values;
  for (int i = 0; i <= 10; ++i) {
    std::string n = std::to_string(i), sep = i ? " , " : "";
    input += (i ? ", s" : "s") + n;
    tynames += sep + "_" + n;
    options += sep + "Option < _" + n + " >";
    bindings += sep + "ref mut __" + n;
    // Each flag ends in a space, so the next expected text can follow directly.
    flags += "let mut ___" + n + " = false ; ";
    values += sep + "Some ( s" + n + " )";
  }
  Source src(input);
  Arena arena;
  std::string out = testing::text(expand_stream_select(src, arena));
  // The std::string wrappers give all elements one type, which the deduction of the braced list
  // requires. Several fragments run past entry 10 into the text that follows, such as `None , }`
  // or `if let`, and so also prove that the list stops there.
  for (const std::string& part : {
           "struct StreamSelect < " + tynames + " > ( " + options + " ) ;",
           "enum StreamEnum < " + tynames + " > {",
           "impl < ITEM , " + tynames + " > __zorvane_crate :: stream :: Stream for StreamSelect < " + tynames + " >",
           "let Self ( " + bindings + " ) = self . get_mut () ; " + flags + "let mut any_pending",
           std::string("_10 ( _10 ) , None , }"),
           std::string("StreamEnum :: _10 ( _ ) => { ___10 = true ; } , StreamEnum :: None"),
           std::string("if ___9 { * __9 = None ; } if ___10 { * __10 = None ; } if let"),
           std::string("self . 10 . as_ref ()"),
           "StreamSelect ( " + values + " ) }",
       }) {
    EXPECT_NE(out.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace zv
