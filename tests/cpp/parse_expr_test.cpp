// Expressions, statements and patterns: where each one ends, the facts the
// expansions ask about, unstable syntax, depth limits, and repeatability.
#include <gtest/gtest.h>

#include <string>

#include "syntax/parser.h"
#include "testing.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define ZV_HAS_SANITIZER 1
#endif
#endif
#ifndef ZV_HAS_SANITIZER
#define ZV_HAS_SANITIZER 0
#endif

namespace zv {
namespace {

using syntax::Parser;
using testing::Source;

enum class Entry { Expr, Arm, Pat, File };

// What one entry reads from the start of `text`: the token text of the
// node ("<file>" for a whole file), or "error: …" when it fails.
std::string read(Entry entry, const std::string& text) {
  Source src(text);
  Arena arena;
  Parser p(src.tokens, arena);
  syntax::Range r;
  if (entry == Entry::File) {
    std::optional<Error> err = p.parse_file() ? p.finish() : p.error();
    return err ? "error: " + err->messages[0].text : "<file>";
  }
  if (entry == Entry::Pat) {
    syntax::Pat* pat = p.parse_pat_top();
    if (!pat) return "error: " + p.error().messages[0].text;
    r = pat->range;
  } else {
    syntax::Expr* e = entry == Entry::Expr ? p.parse_expr() : p.parse_arm_body();
    if (!e) return "error: " + p.error().messages[0].text;
    r = e->range;
  }
  EXPECT_EQ(r.end, p.pos()) << text;
  return to_string(r.tokens());
}

struct EndCase {
  Entry entry;
  const char* input;
  const char* read;  // token text of what the entry reads
};

void check(const std::vector<EndCase>& cases) {
  for (const EndCase& c : cases) EXPECT_EQ(read(c.entry, c.input), c.read) << c.input;
}

constexpr Entry E = Entry::Expr, A = Entry::Arm, P = Entry::Pat, F = Entry::File;

TEST(ExprEnd, Restrictions) {
  check({
      // No struct literal in scrutinees; inside parentheses it is fine again.
      {E, "if x == S {} else {}, w", "if x == S {} else {}"},
      {E, "if x == (S {}) {}, w", "if x == ( S {} ) {}"},
      {E, "match S { _ => 1 }, w", "match S { _ => 1 }"},
      {E, "while let Some(x) = it.next() { f(x) }, w", "while let Some ( x ) = it . next () { f ( x ) }"},
      {E, "for i in 0.. { f(i) }, w", "for i in 0 .. { f ( i ) }"},
      {E, "for x in v { } - 1", "for x in v {} - 1"},
      {E, "S { x: 1, y }.run(), w", "S { x : 1 , y } . run ()"},
      // Let chains: the scrutinee binds tighter than `&&`.
      {E, "if let A = b && c && let D(e) = f {}, w", "if let A = b && c && let D ( e ) = f {}"},
      {E, "if let A | B = c {}, w", "if let A | B = c {}"},
      // A match-arm body ends after a block-like expression...
      {A, "{ 1 } - 1", "{ 1 }"},
      {A, "if a { b } else { c } - 1", "if a { b } else { c }"},
      {A, "match x {} (y)", "match x {}"},
      {A, "unsafe { x } * y", "unsafe { x }"},
      {A, "'l: loop {} [0]", "'l : loop {}"},
      // ... but a method call or `?` still applies to it, and then the
      // expression goes on.
      {A, "match x {}.foo() + 1, y", "match x {} . foo () + 1"},
      {A, "{ x }? - 1, y", "{ x } ? - 1"},
      // Not block-like: async blocks, closures, macros, struct literals.
      {A, "async { x } * y, z", "async { x } * y"},
      {A, "m!{} - 1, z", "m ! {} - 1"},
      {A, "S {} - 1, z", "S {} - 1"},
      // Without the restriction the block is just an operand.
      {E, "{ 1 } - 1", "{ 1 } - 1"},
      {E, "match x {} (y)", "match x {} ( y )"},
  });
}

TEST(ExprEnd, OperatorsAndPrimaries) {
  check({
      {E, "a = f => x", "a = f"},
      {E, "x = y = z += 1, w", "x = y = z += 1"},
      {E, "_ = f(), w", "_ = f ()"},
      {E, "a..b, c", "a .. b"},
      {E, "a.., c", "a .."},
      {E, "..=b, c", "..= b"},
      {E, ".., c", ".."},
      {E, "x = a..b || c, w", "x = a .. b || c"},
      // Non-associative: the second range or comparison is not read.
      {E, "a..b..c", "a .. b"},
      {E, "a < b && b < c, w", "a < b && b < c"},
      {E, "a < (b < c), w", "a < ( b < c )"},
      {E, "a == b == c", "error: comparison operators cannot be chained"},
      // Chained comparisons show what binds tighter than a comparison
      // (`|`, `^`, `&`, shifts, sums) and what binds looser (`&&`, `||`, `=`).
      {E, "a < b | c < d", "error: comparison operators cannot be chained"},
      {E, "a < b ^ c < d", "error: comparison operators cannot be chained"},
      {E, "a == b & c == d", "error: comparison operators cannot be chained"},
      {E, "a == b << c == d", "error: comparison operators cannot be chained"},
      {E, "a == b as u8 == d", "error: comparison operators cannot be chained"},
      {E, "a == b && c == d || e != f, w", "a == b && c == d || e != f"},
      {E, "a = b == c, w", "a = b == c"},
      // Multi-character operators come as joint characters.
      {E, "a<<=b>>c, w", "a <<= b >> c"},
      {E, "a==-1, w", "a ==- 1"},
      {E, "a || || b, w", "a || || b"},
      {E, "&&x & &y, w", "&& x & & y"},
      {E, "-x as u8 as i32 * 2, w", "- x as u8 as i32 * 2"},
      {E, "&raw const x, w", "& raw const x"},
      {E, "&raw mut x.y, w", "& raw mut x . y"},
      {E, "&raw, w", "& raw"},
      {E, "&mut *x, w", "& mut * x"},
      {E, "!a?.await.b, w", "! a ?. await . b"},
      {E, "x.0.1 + 1, w", "x . 0.1 + 1"},
      {E, "x.f::<T, U>(1, 2)[0], w", "x . f ::< T , U > ( 1 , 2 ) [ 0 ]"},
      {E, "f::<A, B>(), c", "f ::< A , B > ()"},
      {E, "<T as Tr>::x + 1, y", "< T as Tr >:: x + 1"},
      {E, "m![a, b] + m!(c), d", "m ! [ a , b ] + m ! ( c )"},
      {E, "S { 0: a, b, ..base }, w", "S { 0 : a , b , .. base }"},
      {E, "[a; n], b", "[ a ; n ]"},
      {E, "[a, b,], c", "[ a , b , ]"},
      {E, "(a,), b", "( a , )"},
      {E, "(), b", "()"},
      {E, "#[a] x, y", "# [ a ] x"},
      {E, "\"s\" c\"z\" b'x' 1u8", "\"s\""},
      // Closures and their bodies.
      {E, "|x| x + 1, y", "| x | x + 1"},
      {E, "|&x, (a, b): (u8, u8)| a, y", "|& x , ( a , b ) : ( u8 , u8 ) | a"},
      {E, "move || a, b", "move || a"},
      {E, "async move |x| x, b", "async move | x | x"},
      {E, "for<'a> |x: &'a u8| -> u8 { *x }, b", "for < 'a > | x : & 'a u8 | -> u8 { * x }"},
      {E, "async move { a }, b", "async move { a }"},
      // Jumps take an operand only where one can start.
      {E, "return, x", "return"},
      {E, "return a + b, x", "return a + b"},
      {E, "break 'a, x", "break 'a"},
      {E, "break 'a 1 + 2, x", "break 'a 1 + 2"},
      {E, "continue 'a, x", "continue 'a"},
      {E, "'a: loop { break 'a 1; }, x", "'a : loop { break 'a 1 ; }"},
      {E, "const { 1 } + 1, x", "const { 1 } + 1"},
      {E, "if a {} else if b {} else {}, x", "if a {} else if b {} else {}"},
      {E, "match x { A | B if c => 1, _ => { 2 } C => 3 }, y",
       "match x { A | B if c => 1 , _ => { 2 } C => 3 }"},
  });
}

TEST(ExprEnd, Statements) {
  check({
      {E, "{ let x = 1; x }", "{ let x = 1 ; x }"},
      {E, "{ if a {} else {} - 1 }", "{ if a {} else {} - 1 }"},
      {E, "{ {1} - 1 }", "{ { 1 } - 1 }"},
      {E, "{ match x {} (y) }", "{ match x {} ( y ) }"},
      {E, "{ m!{} m!() ; m![] }", "{ m ! {} m ! () ; m ! [] }"},
      {E, "{ m!(a) + 1 }", "{ m ! ( a ) + 1 }"},
      {E, "{ m!{}.f() }", "{ m ! {} . f () }"},
      {E, "{ ;;; }", "{ ;;; }"},
      {E, "{ #![a] #[b] let x: u8 = 1; x = 2; }", "{ #! [ a ] # [ b ] let x : u8 = 1 ; x = 2 ; }"},
      {E, "{ let Some(x) = y else { return; }; }", "{ let Some ( x ) = y else { return ; } ; }"},
      {E, "{ let (a, b); }", "{ let ( a , b ) ; }"},
      {E, "{ fn f() {} struct S; x }", "{ fn f () {} struct S ; x }"},
      {E, "{ unsafe {} 'a: {} x }", "{ unsafe {} 'a : {} x }"},
      {E, "{ a b }", "{ a b }"},  // the block stops after `a`; the top-level check reports `b`
      {E, "{ let x = S {} else { return; }; }",
       "error: right curly brace `}` before `else` in a `let...else` statement not allowed"},
  });
}

TEST(PatEnd, Forms) {
  check({
      {P, "| A | B(x) | C { y, ref mut z, .. } => 1", "| A | B ( x ) | C { y , ref mut z , .. }"},
      {P, "x @ 1..=5 | -1 => 1", "x @ 1 ..= 5 | - 1"},
      {P, "1.. => 1", "1 .."},
      {P, "..=b'z' => 1", "..= b'z'"},
      {P, "0...9 => 1", "0 ... 9"},
      {P, "a::B..C::D if x => 1", "a :: B .. C :: D"},
      {P, "[a, .., b] | (c, ..) | [] => 1", "[ a , .., b ] | ( c , .. ) | []"},
      {P, "&&(ref a, mut b) = x", "&& ( ref a , mut b )"},
      {P, "&mut [x @ ..] = y", "& mut [ x @ .. ]"},
      {P, "S { 0: a, b: (c | d) } = x", "S { 0 : a , b : ( c | d ) }"},
      {P, "<T as U>::C = x", "< T as U >:: C"},
      {P, "m!(a) | _ = x", "m ! ( a ) | _"},
      {P, "const { N } => 1", "const { N }"},
      {P, "true | \"s\" | c\"c\" | 'c' => 1", "true | \"s\" | c\"c\" | 'c'"},
      {P, "x || y", "x"},  // `||` is not an alternative
      {P, "fn", "error: expected a pattern"},
  });
}

// What a function body reports: its inner attributes, all its statements,
// and the last statement as it prints (its `;` included; a `;` alone is none).
TEST(BlockContents, InnerAttrsStatementsAndLast) {
  struct Case {
    const char* body;
    const char* inner, *stmts, *last;
  } cases[] = {
      {"{ a().await; b }", "", "a () . await ; b", "b"},
      {"{ let x = g(1); }", "", "let x = g ( 1 ) ;", "let x = g ( 1 ) ;"},
      {"{ x; y; ; }", "", "x ; y ; ;", "y ;"},
      {"{ ; }", "", ";", ""},
      {"{}", "", "", ""},
      {"{ #![allow(x)] #![b] }", "#! [ allow ( x ) ] #! [ b ]", "", ""},
      {"{ #![a] #[b] c }", "#! [ a ]", "# [ b ] c", "# [ b ] c"},
      {"{ m!{} }", "", "m ! {}", "m ! {}"},
      {"{ m!{}; }", "", "m ! {} ;", "m ! {} ;"},
      {"{ if a {} }", "", "if a {}", "if a {}"},
      {"{ if a {} x }", "", "if a {} x", "x"},
      {"{ struct S; }", "", "struct S ;", "struct S ;"},
      {"{ let Some(x) = y else { return }; }", "", "let Some ( x ) = y else { return } ;",
       "let Some ( x ) = y else { return } ;"},
  };
  for (const Case& c : cases) {
    Source src(std::string("async fn f() ") + c.body);
    Arena arena;
    Parser p(src.tokens, arena);
    syntax::FnItem* f = p.parse_fn_item();
    ASSERT_TRUE(f) << c.body;
    EXPECT_EQ(to_string(f->inner_attrs.tokens()), c.inner) << c.body;
    EXPECT_EQ(to_string(f->stmts.tokens()), c.stmts) << c.body;
    EXPECT_EQ(to_string(f->last_stmt.tokens()), c.last) << c.body;
  }
}

// Punctuation by its characters, and operators as rustc's lexer glues them:
// `:` begins `::` but is not the operator there.
TEST(Lookahead, CharactersAndGluedOperators) {
  struct Case {
    const char* input;
    const char* op;
    std::uint32_t at;
    bool chars, glued;
  } cases[] = {
      {"::", ":", 0, true, false},     {": :", ":", 0, true, true},      {"::", "::", 0, true, true},
      {"=>", "=", 0, true, false},     {"==", "=", 0, true, false},      {"= >", "=", 0, true, true},
      {"..=", "..", 0, true, false},   {"..=", "..=", 0, true, true},    {"...", "...", 0, true, true},
      {"..", "..", 0, true, true},     {"<<=", "<", 0, true, false},     {"<<=", "<<", 0, true, false},
      {"<<=", "<<=", 0, true, true},   {"&&", "&", 0, true, false},      {"| |", "|", 0, true, true},
      {"a += 1", "+", 1, true, false}, {"a += 1", "+=", 1, true, true},  {"a - > b", "->", 1, false, false},
      {"x", ":", 0, false, false},     {"(a) !", "!", 1, true, true},    {"a", "!", 1, false, false},
  };
  for (const Case& c : cases) {
    Source src(c.input);
    Arena arena;
    Parser p(src.tokens, arena);
    EXPECT_EQ(p.peek_punct(c.op, c.at), c.chars) << c.input << " / " << c.op;
    EXPECT_EQ(p.peek_op(c.op, c.at), c.glued) << c.input << " / " << c.op;
  }
}

// The facts the expansions ask about.
TEST(ExprFacts, SingleIdentAndBlock) {
  struct Case {
    const char* input;
    bool ident, block;
  } cases[] = {
      {"fut", true, false},
      {"a::b", false, false},
      {"::a", false, false},
      {"<T as U>::f", false, false},
      {"Vec::<u8>::new", false, false},
      {"#[a] fut", false, false},
      {"fut()", false, false},
      {"(fut)", false, false},
      {"fut.0", false, false},
      {"m!()", false, false},
      {"S {}", false, false},
      {"{ x }", false, true},
      {"#[a] { x }", false, true},
      {"'l: { x }", false, true},
      {"{ x }.y", false, false},
      {"unsafe { x }", false, false},
      {"async { x }", false, false},
      {"const { x }", false, false},
      {"if a { x }", false, false},
      {"loop { x }", false, false},
      {"'l: loop { x }", false, false},
  };
  for (const Case& c : cases) {
    Source src(c.input);
    Arena arena;
    Parser p(src.tokens, arena);
    syntax::Expr* e = p.parse_expr();
    ASSERT_TRUE(e) << c.input;
    EXPECT_TRUE(p.at_end()) << c.input;
    EXPECT_EQ(e->is_single_ident, c.ident) << c.input;
    EXPECT_EQ(e->is_block, c.block) << c.input;
  }
}

// Syntax that rustc's parser takes before any feature gate is checked (the
// gates come after macro expansion): each form is read to its right end,
// and the newly reserved `gen` still names a value where it can.
TEST(ParseNightly, EachFormReadsToItsEnd) {
  check({
      // Const traits, their impls and bounds.
      {F, "const trait T {} const unsafe trait U {}", "<file>"},
      {F, "const impl T for X {} const unsafe impl U for X {} impl const T for Y {}", "<file>"},
      {F, "fn f<T: [const] A + const B + ~const C>(x: impl [const] D) where T: [const] E {}", "<file>"},
      {F, "fn f() { const trait T {} impl<T: [const] A> const B for T {} }", "<file>"},
      // `!` after `impl` is a negative impl only when a type follows.
      {F, "impl ! {} impl ! { fn f() {} } impl !Send for X {}", "<file>"},
      // Gen blocks are like async blocks: not block-like in an arm or a
      // statement, so an operator after one goes on.
      {E, "gen { yield 1; }, w", "gen { yield 1 ; }"},
      {E, "gen move { yield x; }.into_iter(), w", "gen move { yield x ; } . into_iter ()"},
      {E, "async gen { yield 1; }, w", "async gen { yield 1 ; }"},
      {E, "async gen move {}, w", "async gen move {}"},
      {A, "gen { 1 } * 2, w", "gen { 1 } * 2"},
      {E, "{ gen { yield 1; }; async gen {}; 3 }, w", "{ gen { yield 1 ; } ; async gen {} ; 3 }"},
      // Gen closures.
      {E, "gen || 1, w", "gen || 1"},
      {E, "gen move |x: u8| x, w", "gen move | x : u8 | x"},
      {E, "async gen || {}, w", "async gen || {}"},
      {E, "async gen move |x| x, w", "async gen move | x | x"},
      // Where `gen` can only name a value, it still does.
      {E, "gen + 1, w", "gen + 1"},
      {E, "gen(1).f(), w", "gen ( 1 ) . f ()"},
      {E, "gen | x | y, w", "gen | x | y"},
      {E, "gen { a: 1, b }, w", "gen { a : 1 , b }"},
      {E, "gen { ..base }, w", "gen { .. base }"},
      {E, "if gen { x } else { y }, w", "if gen { x } else { y }"},
      {E, "{ let gen = 1; gen }, w", "{ let gen = 1 ; gen }"},
      // Postfix match: block-like where `match x { … }` is.
      {E, "x.match { _ => 1 }.f() - 1, w", "x . match { _ => 1 } . f () - 1"},
      {A, "x.match { _ => 1 } - 1", "x . match { _ => 1 }"},
      {E, "{ x.match { _ => {} } y }, w", "{ x . match { _ => {} } y }"},
      // Guard patterns, in parentheses and in tuple, slice and tuple-struct
      // patterns.
      {P, "(x if x > 0) | y, w", "( x if x > 0 ) | y"},
      {P, "Some(x if let Ok(_) = x) => 1", "Some ( x if let Ok ( _ ) = x )"},
      {P, "[a if a, b if !b], w", "[ a if a , b if ! b ]"},
      {E, "match v { (x if x > 1) => 1, _ => 2 }, w", "match v { ( x if x > 1 ) => 1 , _ => 2 }"},
      {E, "for x if x > 0 in v {}, w", "for x if x > 0 in v {}"},
      // Tail calls.
      {E, "become f(x), w", "become f ( x )"},
      {E, "{ become g::<T>(1, 2) }, w", "{ become g ::< T > ( 1 , 2 ) }"},
      // Coroutine closures, also at the start of a statement, and const
      // closures.
      {E, "static || { yield 1; }, w", "static || { yield 1 ; }"},
      {E, "static move |x| x + 1, w", "static move | x | x + 1"},
      {E, "static async || 1, w", "static async || 1"},
      {E, "{ static || {}; static move || 1; 2 }, w", "{ static || {} ; static move || 1 ; 2 }"},
      {E, "{ const || 1; const move |x| x; 2 }, w", "{ const || 1 ; const move | x | x ; 2 }"},
      // `super let`, also as the last statement.
      {E, "{ super let x = &f(); super let y = 1; x }, w", "{ super let x = & f () ; super let y = 1 ; x }"},
      // Pinned borrows and reference types.
      {E, "&pin mut x.y, w", "& pin mut x . y"},
      {E, "|p: &'a pin const T| &pin const *p, w", "| p : & 'a pin const T | & pin const * p"},
      // `do yeet`, with an operand or without.
      {E, "{ do yeet e; do yeet }, w", "{ do yeet e ; do yeet }"},
      // `for await`, block-like as `for` is.
      {A, "for await x in s { f(x) } - 1", "for await x in s { f ( x ) }"},
      // `.use` and `use` closures, also at the start of a statement.
      {E, "x.use.f(), w", "x . use . f ()"},
      {E, "{ use || x; async use |y| y; use a::b; 1 }, w", "{ use || x ; async use | y | y ; use a :: b ; 1 }"},
      // Unsafe binder types.
      {E, "x as unsafe<'a> &'a u8, w", "x as unsafe < 'a > & 'a u8"},
      // `mut ref` bindings.
      {P, "(mut ref x, mut ref mut y) = v", "( mut ref x , mut ref mut y )"},
      // Default field values, and a struct expression that takes them.
      {F, "struct S { a: u32 = 7, pub b: Vec<u8> = Vec::new(), c: u8 } enum E { V { x: u8 = 1 } }", "<file>"},
      {E, "S { b: 1, .. }, w", "S { b : 1 , .. }"},
      // `unsafe` fields.
      {F, "struct S { unsafe a: u8, pub unsafe b: u8 } union U { unsafe c: u8 }", "<file>"},
      // `try` blocks with their type.
      {E, "try bikeshed Result<u8, E> { f()? }, w", "try bikeshed Result < u8 , E > { f () ? }"},
      // Generic const items.
      {F, "const C<T: A, const N: usize>: [T; N] = [T::X; N] where T: Copy; trait T { const D<U>: u8; }", "<file>"},
      // Attributes in where clauses.
      {F, "fn f<T>() where #[cfg(a)] T: A, #[cfg(b)] for<'a> &'a T: B {}", "<file>"},
  });
}

// ---- Depth ----

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

struct DepthRun {
  std::string message, start;
};

// Runs a grammar on a thread with a small stack: the nesting error must
// come before the stack runs out.
void on_small_stack(const std::function<void()>& fn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || ZV_HAS_SANITIZER
  testing::on_thread_with_stack(16u << 20, fn);  // instrumented frames are larger
#else
  testing::on_thread_with_stack(1u << 20, fn);
#endif
}

TEST(ParseDepth, DeepNestingFailsCleanly) {
  constexpr std::size_t kDeep = 1'000'000;
  struct Case {
    const char* name;
    std::string text;
    bool pattern;
    const char* start;  // what the error's span covers
    // Or this token: where a unit holds two guarded rules (a closure's
    // parameter and its body), frame sizes decide which one runs out.
    const char* or_start = nullptr;
  } cases[] = {
      {"parens", repeat("(", kDeep) + "x" + repeat(")", kDeep), false, "("},
      {"brackets", repeat("[", kDeep) + "x" + repeat("]", kDeep), false, "["},
      {"blocks", repeat("{", kDeep) + "x" + repeat("}", kDeep), false, "{"},
      {"minus", repeat("-", kDeep) + "x", false, "-"},
      {"not", repeat("!", kDeep) + "x", false, "!"},
      {"refs", repeat("&", kDeep) + "x", false, "&"},
      {"closures", repeat("|x| ", kDeep) + "x", false, "x", "|"},
      {"assignments", repeat("a = ", kDeep) + "x", false, "a"},
      {"else-if", "if a {}" + repeat(" else if a {}", kDeep), false, ""},
      {"patterns", repeat("(", kDeep) + "x" + repeat(")", kDeep), true, "("},
      {"ref patterns", repeat("&", kDeep) + "x", true, "&"},
      {"types", "|x: " + repeat("&", kDeep) + "u8| x", false, "&"},
  };
  const std::string want = "nesting too deep";
  for (const Case& c : cases) {
    Source src(c.text);
    std::optional<Error> err;
    on_small_stack([&] {
      Arena arena;
      err = syntax::parse_top_level(src.tokens, arena, [&](Parser& p) {
        return c.pattern ? p.parse_pat_top() != nullptr : p.parse_expr() != nullptr;
      });
    });
    if (std::string(c.name) == "else-if") {
      EXPECT_FALSE(err) << c.name << ": a long `else if` chain is not nesting";
      continue;
    }
    ASSERT_TRUE(err) << c.name;
    EXPECT_EQ(err->messages[0].text, want) << c.name;
    const std::string start = src.covered(err->messages[0].start);
    if (c.or_start && start == c.or_start) continue;
    EXPECT_EQ(start, c.start) << c.name;
  }
}

TEST(ParseDepth, NestingBelowTheLimitParses) {
  // Real code nests far less than the limit; 100 levels of each kind read.
  for (const std::string& text :
       {repeat("(", 100) + "x" + repeat(")", 100), repeat("{", 100) + "x" + repeat("}", 100),
        repeat("f(", 100) + "x" + repeat(")", 100), repeat("-", 100) + "x"}) {
    Source src(text);
    Arena arena;
    EXPECT_FALSE(syntax::parse_top_level(src.tokens, arena,
                                         [](Parser& p) { return p.parse_expr() != nullptr; }))
        << text.substr(0, 20);
  }
}

// The same input gives the same result, success or failure.
TEST(ParseRepeat, SameInputSameResult) {
  for (const char* text : {"match x { A => { 1 } B => f(2), }", "a = f => (b c)"}) {
    Source src(text);
    std::string first;
    for (int round = 0; round < 2; ++round) {
      Arena arena;
      Parser p(src.tokens, arena);
      syntax::Expr* e = p.parse_expr();
      std::string got = e ? std::to_string(e->range.begin) + ".." + std::to_string(e->range.end)
                          : "";
      std::optional<Error> err = p.finish();
      if (err) got += " " + err->messages[0].text + "@" + std::to_string(err->messages[0].start);
      if (round == 0) first = got;
      else EXPECT_EQ(got, first) << text;
    }
  }
}

}  // namespace
}  // namespace zv
