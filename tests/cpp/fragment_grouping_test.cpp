// A `macro_rules!` fragment (an invisible group, `⟦…⟧` here) read as an
// operand comes back parenthesized, since rustc forgets its grouping among
// the tokens a macro built; wherever its grouping cannot change the reading
// it comes back as it was.
#include <gtest/gtest.h>

#include <string>

#include "testing.h"

namespace zv {
namespace {

using testing::Source;

struct Case {
  MacroId macro;
  const char* input;
  const char* want;  // a piece of the expansion's text, invisible groups marked
};

std::string expansion_text(MacroId macro, const char* input) {
  Source src(input);
  Arena arena;
  TokenVec out = testing::expand(macro, src, arena);
  return to_string(out, /*mark_invisible=*/true);
}

TEST(FragmentGrouping, OperandsAreParenthesizedTheRestLeftAlone) {
  const Case cases[] = {
      // Handler bodies, in each operand position.
      {MacroId::SelectBiased, "x = f => x * ⟦1 + 2⟧,", "=> x * ( 1 + 2 ) ,"},
      {MacroId::SelectBiased, "x = f => ⟦1 + 2⟧ * x,", "=> ( 1 + 2 ) * x ,"},
      {MacroId::SelectBiased, "x = f => -⟦a + b⟧,", "=> - ( a + b ) ,"},
      {MacroId::SelectBiased, "x = f => &mut ⟦a + b⟧,", "=> & mut ( a + b ) ,"},
      {MacroId::SelectBiased, "x = f => ⟦a + b⟧ as u8,", "=> ( a + b ) as u8 ,"},
      {MacroId::SelectBiased, "x = f => ⟦-5⟧.abs(),", "=> ( - 5 ) . abs () ,"},
      {MacroId::SelectBiased, "x = f => ⟦a + b⟧?,", "=> ( a + b ) ?,"},
      {MacroId::SelectBiased, "x = f => ⟦v.w⟧[0],", "=> ( v . w ) [ 0 ] ,"},
      {MacroId::SelectBiased, "x = f => ⟦g.h⟧(1),", "=> ( g . h ) ( 1 ) ,"},
      {MacroId::SelectBiased, "x = f => 0..⟦a + b⟧,", "=> 0 .. ( a + b ) ,"},
      {MacroId::SelectBiased, "x = f => return ⟦a + b⟧ * 2,", "=> return ( a + b ) * 2 ,"},
      {MacroId::Select, "x = f => y * ⟦a + b⟧,", "=> y * ( a + b ) ,"},
      // Fragments inside a parenthesized one are a new top level.
      {MacroId::SelectBiased, "x = f => ⟦⟦a + b⟧ * c⟧ * d,", "=> ( ( a + b ) * c ) * d ,"},
      {MacroId::SelectBiased, "x = f => ⟦⟦a + b⟧ * c⟧,", "=> ⟦ ⟦ a + b ⟧ * c ⟧ ,"},
      // A statement or arm would end after a block-like start.
      {MacroId::SelectBiased, "x = f => ⟦{ 1 } - 1⟧,", "=> ( { 1 } - 1 ) ,"},
      {MacroId::SelectBiased, "x = f => ⟦if a { 1 } else { 2 } + 1⟧,", "=> ( if a { 1 } else { 2 } + 1 ) ,"},
      {MacroId::SelectBiased, "x = f => ⟦match a {} [0]⟧,", "=> ( match a {} [ 0 ] ) ,"},
      {MacroId::SelectBiased, "x = f => x, complete => ⟦{ 1 } - 1⟧", "Complete => { ( { 1 } - 1 ) } ,"},
      // `default` and `complete`, and the future expressions.
      {MacroId::SelectBiased, "x = f => x, default => 2 * ⟦a + b⟧", "_ => 2 * ( a + b ) }"},
      {MacroId::SelectBiased, "x = f => x, complete => 2 * ⟦a + b⟧", "Complete => { 2 * ( a + b ) } ,"},
      {MacroId::SelectBiased, "x = ⟦a + b⟧.fuse() => x", "let mut _0 = ( a + b ) . fuse () ;"},
      {MacroId::Join, "⟦&mut a as &mut R⟧.fuse()", "maybe_done ( ( & mut a as & mut R ) . fuse () ) ;"},
      {MacroId::TryJoin, "a, ⟦b + c⟧.d()", "maybe_done ( ( b + c ) . d () ) ;"},
      {MacroId::StreamSelect, "⟦a + b⟧.fuse(), c", "Some ( ( a + b ) . fuse () )"},
      // A keyword that takes an operand would take the operator's tokens.
      {MacroId::SelectBiased, "x = f => ⟦continue⟧ as u8,", "=> ( continue ) as u8 ,"},
      {MacroId::SelectBiased, "x = f => ⟦break⟧ + 1,", "=> ( break ) + 1 ,"},
      // A head ends at a brace of its top level.
      {MacroId::SelectBiased, "x = f => match ⟦P { a: 4 }⟧ { P { a } => a },", "=> match ( P { a : 4 } ) {"},
      {MacroId::SelectBiased, "x = f => if ⟦k == K::C { c: 1 }⟧ { 1 } else { 0 },", "=> if ( k == K :: C { c : 1 } ) { 1 }"},
      {MacroId::SelectBiased, "x = f => while ⟦⟦P { a }⟧ == y⟧ {},", "=> while ( ( P { a } ) == y ) {} ,"},
      {MacroId::SelectBiased, "x = f => for i in ⟦P { x: 2 }.x..3⟧ {},", "=> for i in ( P { x : 2 } . x .. 3 ) {} ,"},
      {MacroId::SelectBiased, "x = f => if let 1 = ⟦P { a }.a⟧ {},", "=> if let 1 = ( P { a } . a ) {} ,"},
      {MacroId::SelectBiased, "x = f => x, default => match ⟦P {}⟧ {}", "_ => match ( P {} ) {} }"},
      // A prefix of a type would take a `+` of the fragment's as its own.
      {MacroId::SelectBiased, "x = f => x as &⟦dyn D + S⟧,", "=> x as & ( dyn D + S ) ,"},
      {MacroId::SelectBiased, "x = f => &mut y as &mut ⟦dyn D + S⟧,", "=> & mut y as & mut ( dyn D + S ) ,"},
      {MacroId::SelectBiased, "x = f => |a: &⟦dyn D + S⟧| a,", "=> | a : & ( dyn D + S ) | a ,"},
      {MacroId::SelectBiased, "x = f => y as *const ⟦dyn D + S⟧,", "=> y as * const ( dyn D + S ) ,"},
      {MacroId::SelectBiased, "x = f => y as ⟦impl D + S⟧,", "=> y as ( impl D + S ) ,"},
      {MacroId::SelectBiased, "x = f => y as &⟦dyn Fn() -> Vec<u8> + S⟧,", "=> y as & ( dyn Fn () -> Vec < u8 > + S ) ,"},
      // A `<` after a cast's type would open generic arguments of the
      // fragment's last segment, in every place an expression goes: the
      // cast goes in parentheses.
      {MacroId::SelectBiased, "_k = f => 3u8 as ⟦u32⟧ < 5,", "=> ( 3u8 as ⟦ u32 ⟧ ) < 5 ,"},
      {MacroId::SelectBiased, "_k = f => 3u8 as ⟦u32⟧ << 1,", "=> ( 3u8 as ⟦ u32 ⟧ ) << 1 ,"},
      {MacroId::SelectBiased, "x = f => x, default => 3u8 as ⟦u32⟧ < 5", "_ => ( 3u8 as ⟦ u32 ⟧ ) < 5 }"},
      {MacroId::SelectBiased, "x = f => x, complete => 3u8 as ⟦u32⟧ < 5", "Complete => { ( 3u8 as ⟦ u32 ⟧ ) < 5 } ,"},
      {MacroId::SelectBiased, "x = g(3u8 as ⟦u32⟧ < 5) => x", "let mut _0 = g ( 3u8 as ⟦ u32 ⟧ < 5 ) ;"},
      {MacroId::SelectBiased, "x = 3u8 as ⟦u32⟧ < 5 => x", "let mut _0 = ( 3u8 as ⟦ u32 ⟧ ) < 5 ;"},
      {MacroId::Join, "3u8 as ⟦u32⟧ < 5", "maybe_done ( ( 3u8 as ⟦ u32 ⟧ ) < 5 ) ;"},
      {MacroId::StreamSelect, "a, 3u8 as ⟦u32⟧ < 5", "Some ( ( 3u8 as ⟦ u32 ⟧ ) < 5 )"},
      {MacroId::SelectBiased, "x = f => y as &⟦u32⟧ < z,", "=> ( y as & ⟦ u32 ⟧ ) < z ,"},
      {MacroId::SelectBiased, "x = f => y as ⟦std::primitive::u32⟧ < z,", "=> ( y as ⟦ std :: primitive :: u32 ⟧ ) < z ,"},
      {MacroId::SelectBiased, "x = f => y as ⟦⟦u32⟧⟧ < z,", "=> ( y as ⟦ ⟦ u32 ⟧ ⟧ ) < z ,"},
      {MacroId::SelectBiased, "x = f => y as fn() -> ⟦u32⟧ < z,", "=> ( y as fn () -> ⟦ u32 ⟧ ) < z ,"},
      {MacroId::SelectBiased, "x = f => a * -⟦b + c⟧ as ⟦u32⟧ << 1 < d as ⟦u32⟧,",
       "=> a * ( - ( b + c ) as ⟦ u32 ⟧ ) << 1 < d as ⟦ u32 ⟧ ,"},
      {MacroId::SelectBiased, "x = f => a as ⟦u8⟧ << b as ⟦u32⟧ < c,", "=> ( a as ⟦ u8 ⟧ ) << ( b as ⟦ u32 ⟧ ) < c ,"},
      // A prefix of a pattern would split it or read it as its own.
      {MacroId::SelectBiased, "&⟦mut v⟧ = f => v,", "( & ( mut v ) ) =>"},
      {MacroId::SelectBiased, "&⟦Ok(v) | Err(v)⟧ = f => v,", "( & ( Ok ( v ) | Err ( v ) ) ) =>"},
      {MacroId::SelectBiased, "&mut ⟦0..⟧ = f => 1,", "( & mut ( 0 .. ) ) =>"},
      {MacroId::SelectBiased, "v @ ⟦Some(_) | None⟧ = f => v,", "( v @ ( Some ( _ ) | None ) ) =>"},
      {MacroId::SelectBiased, "ref v @ ⟦A | B⟧ = f => v,", "( ref v @ ( A | B ) ) =>"},
      {MacroId::SelectBiased, "x = f => if let &⟦mut v⟧ = y { v } else { 0 },", "=> if let & ( mut v ) = y {"},
      {MacroId::SelectBiased, "x = f => |⟦Ok(v) | Err(v)⟧: R| v,", "=> | ( Ok ( v ) | Err ( v ) ) : R | v ,"},

      // Left as they are where their reading cannot change: the whole
      // body, future or argument...
      {MacroId::SelectBiased, "x = f => ⟦a + b⟧,", "=> ⟦ a + b ⟧ ,"},
      {MacroId::SelectBiased, "x = f => x, default => ⟦a + b⟧", "_ => ⟦ a + b ⟧ }"},
      {MacroId::SelectBiased, "x = f => x, complete => ⟦a + b⟧", "Complete => { ⟦ a + b ⟧ } ,"},
      {MacroId::SelectBiased, "x = ⟦a.b()⟧ => x", "let mut _0 = ⟦ a . b () ⟧ ;"},
      {MacroId::Join, "⟦a.b()⟧", "maybe_done ( ⟦ a . b () ⟧ ) ;"},
      {MacroId::StreamSelect, "⟦a.b()⟧, c", "Some ( ⟦ a . b () ⟧ )"},
      // ... a block-like start that a statement goes on after, or that is
      // not at the start of a statement ...
      {MacroId::SelectBiased, "x = f => ⟦{ 1 }.max(0) - 1⟧,", "=> ⟦ { 1 } . max ( 0 ) - 1 ⟧ ,"},
      {MacroId::SelectBiased, "x = f => ⟦{ 1 }? - 1⟧,", "=> ⟦ { 1 } ? - 1 ⟧ ,"},
      {MacroId::SelectBiased, "x = ⟦{ a } - 1⟧ => x", "let mut _0 = ⟦ { a } - 1 ⟧ ;"},
      {MacroId::Join, "⟦{ a } - 1⟧", "maybe_done ( ⟦ { a } - 1 ⟧ ) ;"},
      // ... one tree, which has nothing to lose...
      {MacroId::SelectBiased, "x = f => ⟦y⟧ * 2,", "=> ⟦ y ⟧ * 2 ,"},
      {MacroId::SelectBiased, "x = f => ⟦(a + b)⟧ * 2,", "=> ⟦ ( a + b ) ⟧ * 2 ,"},
      // ... inside a group of the user's, which rustc gets back whole...
      {MacroId::SelectBiased, "x = f => g(⟦a + b⟧ * 2),", "=> g ( ⟦ a + b ⟧ * 2 ) ,"},
      {MacroId::SelectBiased, "x = f => { ⟦a + b⟧ * 2 }", "=> { ⟦ a + b ⟧ * 2 } ,"},
      // ... and bounded by what surrounds it, not by precedence.
      {MacroId::SelectBiased, "x = f => y = ⟦a + b⟧,", "=> y = ⟦ a + b ⟧ ,"},
      {MacroId::SelectBiased, "x = f => y += ⟦a + b⟧,", "=> y += ⟦ a + b ⟧ ,"},
      {MacroId::SelectBiased, "x = f => return ⟦a + b⟧,", "=> return ⟦ a + b ⟧ ,"},
      {MacroId::SelectBiased, "x = f => if ⟦a == b⟧ { 1 } else { 2 },", "=> if ⟦ a == b ⟧ { 1 }"},
      {MacroId::SelectBiased, "x = f => match ⟦a + b⟧ { _ => 1 },", "=> match ⟦ a + b ⟧ {"},
      {MacroId::SelectBiased, "x = f => move || ⟦a + b⟧,", "=> move || ⟦ a + b ⟧ ,"},
      // Heads without a brace, types without a `+`, patterns a prefix
      // reads the same, and these positions inside a group of the user's.
      {MacroId::SelectBiased, "x = f => match ⟦P(4)⟧ { _ => 1 },", "=> match ⟦ P ( 4 ) ⟧ {"},
      {MacroId::SelectBiased, "x = f => if ⟦{ a }⟧ { 1 } else { 2 },", "=> if ⟦ { a } ⟧ { 1 }"},
      {MacroId::SelectBiased, "x = f => match ⟦f({ a })⟧ { _ => 1 },", "=> match ⟦ f ( { a } ) ⟧ {"},
      {MacroId::SelectBiased, "x = f => P { a: ⟦Q { b }⟧ },", "=> P { a : ⟦ Q { b } ⟧ } ,"},
      {MacroId::SelectBiased, "x = f => x as &⟦Vec<u8>⟧,", "=> x as & ⟦ Vec < u8 > ⟧ ,"},
      {MacroId::SelectBiased, "x = f => x as &⟦Box<dyn D + S>⟧,", "=> x as & ⟦ Box < dyn D + S > ⟧ ,"},
      {MacroId::SelectBiased, "x = f => x as &⟦<T as Tr<u8>>::A⟧,", "=> x as & ⟦ < T as Tr < u8 >>:: A ⟧ ,"},
      // Casts that no `<` follows, or whose type ends in no path segment.
      {MacroId::SelectBiased, "x = f => y as ⟦u32⟧ <= z,", "=> y as ⟦ u32 ⟧ <= z ,"},
      {MacroId::SelectBiased, "x = f => y as ⟦u32⟧ > z,", "=> y as ⟦ u32 ⟧ > z ,"},
      {MacroId::SelectBiased, "x = f => y as ⟦Vec<u8>⟧ < z,", "=> y as ⟦ Vec < u8 > ⟧ < z ,"},
      {MacroId::SelectBiased, "x = f => y as ⟦[u8; N]⟧ < z,", "=> y as ⟦ [ u8 ; N ] ⟧ < z ,"},
      {MacroId::SelectBiased, "x = f => y as ⟦_⟧ < z,", "=> y as ⟦ _ ⟧ < z ,"},
      {MacroId::SelectBiased, "x = f => y as Vec<⟦u32⟧> < z,", "=> y as Vec < ⟦ u32 ⟧ > < z ,"},
      {MacroId::SelectBiased, "x = f => { let v: Box<⟦dyn D + S⟧> = x; v }", "let v : Box < ⟦ dyn D + S ⟧ > = x ;"},
      {MacroId::SelectBiased, "&⟦Some(v)⟧ = f => v,", "( & ⟦ Some ( v ) ⟧ ) =>"},
      {MacroId::SelectBiased, "v @ ⟦1..=5⟧ = f => v,", "( v @ ⟦ 1 ..= 5 ⟧ ) =>"},
      {MacroId::SelectBiased, "⟦A | B⟧ | C = f => 1,", "( ⟦ A | B ⟧ | C ) =>"},
      {MacroId::SelectBiased, "x = f => |⟦(a, b)⟧| a,", "=> | ⟦ ( a , b ) ⟧ | a ,"},
      {MacroId::SelectBiased, "x = f => ⟦continue⟧,", "=> ⟦ continue ⟧ ,"},
  };
  for (const Case& c : cases) {
    std::string text = expansion_text(c.macro, c.input);
    EXPECT_NE(text.find(c.want), std::string::npos) << c.input << "\n" << text;
  }
}

TEST(FragmentGrouping, TestBodyStatements) {
  auto body = [](const char* item) {
    Source args("");
    Source src(item);
    Arena arena;
    return to_string(testing::expand_attr(args, src, arena), /*mark_invisible=*/true);
  };
  // After inner attributes the statements are printed one by one.
  EXPECT_NE(body("async fn t() { #![allow(unused)] let v = ⟦1 + 2⟧ * 3; let w = ⟦v - 1⟧; ⟦v + w⟧.abs() }")
                .find("{ let v = ( 1 + 2 ) * 3 ; let w = ⟦ v - 1 ⟧ ; ( v + w ) . abs () }"),
            std::string::npos);
  EXPECT_NE(body("async fn t() { #![allow(unused)] ⟦{ 1 } - 1⟧; ⟦{ 2 } - 2⟧ }").find("{ ( { 1 } - 1 ) ; ( { 2 } - 2 ) }"),
            std::string::npos);
  EXPECT_NE(body("async fn t() { #![allow(unused)] let b = 3u8 as ⟦u32⟧ < 5; }").find("{ let b = ( 3u8 as ⟦ u32 ⟧ ) < 5 ; }"),
            std::string::npos);
  // A statement fragment that more follows gets the `;` that ends it;
  // the last expression stays the body's value.
  EXPECT_NE(body("async fn t() { #![allow(unused)] ⟦f()⟧ ⟦_ = 1⟧ ⟦m!()⟧ ⟦let _x = 1⟧ g(); ⟦let _y = 2⟧ }")
                .find("{ ⟦ f () ⟧ ; ⟦ _ = 1 ⟧ ; ⟦ m ! () ⟧ ; ⟦ let _x = 1 ⟧ ; g () ; ⟦ let _y = 2 ⟧ ; }"),
            std::string::npos);
  EXPECT_NE(body("async fn t() { #![allow(unused)] ⟦let a = 1⟧; ⟦f()⟧; ⟦if a {} else {}⟧ ⟦Ok(())⟧ }")
                .find("{ ⟦ let a = 1 ⟧ ; ⟦ f () ⟧ ; ⟦ if a {} else {} ⟧ ⟦ Ok ( () ) ⟧ }"),
            std::string::npos);
  // Otherwise the body is handed back whole, grouping and all.
  EXPECT_NE(body("async fn t() { let v = ⟦1 + 2⟧ * 3; }").find("async { let v = ⟦ 1 + 2 ⟧ * 3 ; }"),
            std::string::npos);
}

// The `;` ending a statement fragment carries the fragment's span.
TEST(FragmentGrouping, StatementEndCarriesTheFragmentsSpan) {
  Source args("");
  Source src("async fn t() { #![allow(unused)] ⟦let _x = 1⟧ }");
  Arena arena;
  TokenVec out = testing::expand_attr(args, src, arena);
  EXPECT_NE(testing::spans(out, src).find("1@1 ;@⟦let _x = 1⟧"), std::string::npos) << testing::spans(out, src);
}

// The parentheses carry the fragment's span, those of a cast the span of
// the fragment that ends it; what is inside keeps its own.
TEST(FragmentGrouping, ParenthesesCarryTheFragmentsSpan) {
  const struct {
    const char* input;
    const char* want;
  } cases[] = {
      {"x = f => y * ⟦1 + 2⟧,", "y@y *@* ()@⟦1 + 2⟧ 1@1 +@+ 2@2 ,@<call>"},
      {"x = f => y as ⟦u32⟧ < 5,", ">@<call> ()@⟦u32⟧ y@y as@as ⟦⟧@⟦u32⟧ u32@u32 <@< 5@5 ,@<call>"},
  };
  for (const auto& c : cases) {
    Source src(c.input);
    Arena arena;
    TokenVec out = testing::expand(MacroId::SelectBiased, src, arena);
    EXPECT_NE(testing::spans(out, src).find(c.want), std::string::npos) << testing::spans(out, src);
    const Token* paren = nullptr;
    for (const Token& t : out)
      if (t.is_group(Delim::Paren) && t.span != kCallSite) paren = &t;
    ASSERT_NE(paren, nullptr);
    EXPECT_EQ(paren->span_open, paren->span);
    EXPECT_EQ(paren->span_close, paren->span);
    EXPECT_EQ(paren->origin, kNoOrigin);  // built here: not the host's own tree
  }
}

}  // namespace
}  // namespace zv
