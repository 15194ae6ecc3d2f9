// Items, types, paths, generics and attributes: the facts of a function
// item, enum printing, the item grammar over newer and older syntax, its
// messages, and the nesting limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/parser.h"
#include "syntax/print.h"
#include "testing.h"

namespace zv::syntax {
namespace {

using zv::testing::Source;

// The expected strings below are in this printed form: one space between tokens, so `f<T>()` reads
// `f < T > ()`. An empty range gives an empty string, which is how the tables say that attributes
// or a visibility are absent.
std::string text_of(Range r) { return zv::testing::text(r.tokens()); }

// A range that is absent when empty (a keyword, the body).
std::string tree_text(Range r) { return r.empty() ? "<none>" : text_of(r); }

// The parse error of `grammar` over `src`, as "message @ covered start..covered end".
template <class Grammar>
std::string error_of(Source& src, Grammar&& grammar) {
  // The arena ends with this function, so no tree outlives the call. Only the error's text and the
  // source text it covers are copied into the returned string.
  Arena arena;
  // The grammar need not check for the end itself: a parse that succeeds but leaves tokens over is
  // still an error. `fn f() {} x` gives "unexpected token" at `x`.
  std::optional<Error> err = parse_top_level(src.tokens, arena, grammar);
  if (!err) return "<ok>";
  // Further messages of the same error are ignored, so a table entry pins down the first one
  // alone.
  const Message& m = err->messages.front();
  // An error at the end of the input has no token to cover and reads `<call>..<call>`. At the end
  // of a group it is the closing delimiter, so `mod m { fn }` reports `}..}`.
  return m.text + " @ " + src.covered(m.start) + ".." + src.covered(m.end);
}

// Accepted code yields "<ok>", so the same helper serves the tests for valid and for invalid
// files.
std::string file_error(const std::string& code) {
  Source src(code);
  return error_of(src, [](Parser& p) { return p.parse_file(); });
}

// Path expressions: which are one plain identifier (the only kind a
// macro may rebind with `let mut`).
TEST(Path, SingleIdentifier) {
  // A raw identifier still counts as plain, but keywords that can stand as a path (`self`, `Self`)
  // do not. A leading `::`, a second segment, generic arguments or a `<T>` qualifier each rule it
  // out too.
  const std::pair<const char*, bool> cases[] = {
      {"fut", true},       {"r#fut", true},   {"a::b", false},      {"::a", false},
      {"a::<T>", false},   {"<T>::a", false}, {"<T as U>::a", false}, {"self", false},
      {"Self", false},     {"crate::a", false}, {"Vec::<Vec<u8>>::new", false},
  };
  for (const auto& [input, single] : cases) {
    SCOPED_TRACE(input);
    Source src(input);
    // Declared outside the lambda because the parsed node is read after parse_top_level returns.
    Arena arena;
    Expr* e = nullptr;
    std::optional<Error> err = parse_top_level(src.tokens, arena, [&](Parser& p) {
      e = p.parse_expr();
      return e != nullptr;
    });
    // ASSERT rather than EXPECT: after an error `e` may still be null, and the next line
    // dereferences it. A failure here therefore also skips the remaining cases.
    ASSERT_FALSE(err) << err->messages[0].text;
    EXPECT_EQ(e->is_single_ident, single);
  }
}

struct FnCase {
  const char* input;
  const char* outer_attrs;
  const char* vis;
  const char* sig;
  const char* async_kw;
  const char* fn_kw;
  const char* body;
  const char* inner_attrs;
  const char* last_stmt;
};

TEST(FnItem, Facts) {
  // The signature starts after the visibility, takes in qualifiers and the `where` clause, and
  // stops before the body. A doc comment counts as an outer `doc` attribute. Inner attributes show
  // up twice, in the body and in their own field, but do not count as a statement. The last
  // statement keeps its `;` if it has one, and is empty for an empty body.
  const FnCase cases[] = {
      {"pub async unsafe fn f<T>() -> Result<(), E> where T: Copy { a().await; b }", "", "pub",
       "async unsafe fn f < T > () -> Result < () , E > where T : Copy", "async", "fn",
       "{ a () . await ; b }", "", "b"},
      {"/// Docs.\n#[ignore] async fn f() { let x = g(1); }", "# [ doc = \" Docs.\" ] # [ ignore ]", "",
       "async fn f ()", "async", "fn", "{ let x = g ( 1 ) ; }", "", "let x = g ( 1 ) ;"},
      {"async fn f() { #![allow(unused)] x }", "", "", "async fn f ()", "async", "fn",
       "{ #! [ allow ( unused ) ] x }", "#! [ allow ( unused ) ]", "x"},
      {"fn f() {}", "", "", "fn f ()", "<none>", "fn", "{}", "", ""},
      {"pub(crate) const async unsafe extern \"C\" fn f<'a>(&'a self, x: u8) {}", "", "pub ( crate )",
       "const async unsafe extern \"C\" fn f < 'a > ( & 'a self , x : u8 )", "async", "fn", "{}", "", ""},
      {"pub(in crate::m) fn f(mut self: Box<Self>) -> impl Iterator<Item = u8> + '_ {}", "",
       "pub ( in crate :: m )", "fn f ( mut self : Box < Self > ) -> impl Iterator < Item = u8 > + '_",
       "<none>", "fn", "{}", "", ""},
  };
  for (const FnCase& c : cases) {
    SCOPED_TRACE(c.input);
    Source src(c.input);
    Arena arena;
    FnItem* f = nullptr;
    std::optional<Error> err = parse_top_level(src.tokens, arena, [&](Parser& p) {
      f = p.parse_fn_item();
      return f != nullptr;
    });
    ASSERT_FALSE(err) << err->messages[0].text;
    EXPECT_EQ(text_of(f->outer_attrs), c.outer_attrs);
    EXPECT_EQ(text_of(f->vis), c.vis);
    EXPECT_EQ(text_of(f->sig), c.sig);
    EXPECT_EQ(tree_text(f->async_kw), c.async_kw);
    EXPECT_EQ(tree_text(f->fn_kw), c.fn_kw);
    EXPECT_EQ(tree_text(f->body), c.body);
    EXPECT_EQ(text_of(f->inner_attrs), c.inner_attrs);
    EXPECT_EQ(text_of(f->last_stmt), c.last_stmt);
  }
}

TEST(FnItem, Errors) {
  // Qualifiers have a fixed order, so after `unsafe` only `extern` or `fn` may follow and `async`
  // is the offending token. In `fn f<T() {}` the parameter `T` is complete, so a separator is
  // missed at `(`. An empty bound as in `where T: {}` is legal, which leaves the trailing `x` as
  // the only error in that case.
  const std::pair<const char*, const char*> cases[] = {
      {"struct S;", "expected `fn` @ struct..struct"},
      {"#[ignore] pub", "unexpected end of input, expected `fn` @ <call>..<call>"},
      {"unsafe async fn f() {}", "expected `fn` @ async..async"},
      {"fn struct() {}", "expected identifier, found keyword `struct` @ struct..struct"},
      {"fn f {}", "expected parentheses @ {..{"},
      {"fn f();", "expected curly braces @ ;..;"},
      {"fn f() -> {}", "expected type @ {..{"},
      {"fn f<T() {}", "expected `,` @ (..("},
      {"fn f(x: u8 y: u8) {}", "expected `,` @ y..y"},
      {"fn f(x u8) {}", "expected `:` @ u8..u8"},
      {"fn f() {} x", "unexpected token @ x..x"},
      {"fn f() where T: {} x", "unexpected token @ x..x"},
  };
  for (const auto& [input, want] : cases) {
    Source src(input);
    EXPECT_EQ(error_of(src, [](Parser& p) { return p.parse_fn_item() != nullptr; }), want) << input;
  }
}

TEST(EnumItem, PrintsAsWrittenWithoutEmptyParams) {
  // Only an empty `<>` is dropped in printing. The trailing comma in `<_0, _1,>` stays, as do
  // attributes, discriminants and the `where` clause.
  const std::pair<const char*, const char*> cases[] = {
      {"enum __PrivResult<_0, _1,> { _0(_0), _1(_1), Complete }",
       "enum __PrivResult < _0 , _1 ,> { _0 ( _0 ) , _1 ( _1 ) , Complete }"},
      {"enum __PrivResult<> {}", "enum __PrivResult {}"},
      {"enum __PrivResult<> { Complete }", "enum __PrivResult { Complete }"},
      {"#[derive(Debug)] pub enum E<T> where T: Copy { A = 1, B(T), C { x: T } }",
       "# [ derive ( Debug ) ] pub enum E < T > where T : Copy { A = 1 , B ( T ) , C { x : T } }"},
  };
  for (const auto& [input, want] : cases) {
    SCOPED_TRACE(input);
    Source src(input);
    Arena arena;
    EnumItem* e = nullptr;
    std::optional<Error> err = parse_top_level(src.tokens, arena, [&](Parser& p) {
      e = p.parse_enum_item();
      return e != nullptr;
    });
    ASSERT_FALSE(err) << err->messages[0].text;
    TokenVec out;
    // The printer writes into a token vector, not a string, so both the text and the spans of the
    // result can be checked.
    print_enum_item(*e, out);
    EXPECT_EQ(zv::testing::text(out), want);
    // Copied tokens keep their own spans.
    EXPECT_EQ(zv::testing::spans(out, src).find("@<call>"), std::string::npos);
  }
  // Another kind of item is refused at its first token, after which no enum is returned.
  Source src("struct S;");
  EXPECT_EQ(error_of(src, [](Parser& p) { return p.parse_enum_item() != nullptr; }),
            "expected `enum` @ struct..struct");
}

// Each line is a whole file that must parse; each names a rule that once
// went wrong or is easy to get wrong.
TEST(ParseFile, AcceptsItemForms) {
  // Most lines hold several items in a row, so an item that reads too much or too little also
  // breaks the one after it. In `Option<Vec<u8>>= None` the first `>` closes `Vec`, the second
  // closes `Option`, and the `=` that is left starts the initializer.
  const char* cases[] = {
      // Visibility: `pub (A, B)` in a tuple field is a type, not a scope.
      "pub(crate) struct S(pub (u8, u16), pub(crate) u8, pub(self) T, crate::X);",
      "pub(in crate::a) struct S<T> where T: Copy { pub a: T, b: Vec<Vec<u8>> }",
      "struct U; struct T<'a, T: 'a + ?Sized, const N: usize = 3, U = u8>(&'a T, [U; N]) where U: Copy;",
      "union U { a: u8, b: f32 }",
      "enum E { A, B(u8, ), C { x: u8, }, D = 1 << 3, }",
      // `>=` and `>>=` after a closing `>` are split.
      "const X: Vec<u8>= Vec::new(); static mut Y: Option<Vec<u8>>= None; const _: () = ();",
      "type A<T> = <T as Iterator>::Item; type B = <<T as A>::B as C>::D; type C = Vec<<T as A>::B>;",
      "type A = fn(u8, ...) -> u8; type B = unsafe extern \"C\" fn(x: *const u8, _: *mut u8);",
      "type A = for<'a> fn(&'a u8) -> &'a u8; type B = Box<dyn for<'a> Fn(&'a u8) -> &'a u8 + Send + 'static>;",
      "type A = &'a mut [&'b (dyn Any + Send)]; type B = (); type C = (u8,); type D = !; type E = _;",
      "type A = impl Fn() -> u8 + Clone; type B = m!(x); type C = Box<Trait + Send>;",
      "type A<'a> where Self: 'a = &'a u8; type B: Copy + ?Sized where T: Clone;",
      "type A = Foo<-1, { N + 1 }, 'a, true, 'c', Item = u8, Assoc: Copy, Gat<'a> = &'a u8>;",
      "fn f() -> impl Sized + use<'a, T> {} fn g<T: Fn(u8) -> u8 + (Copy)>() {}",
      "fn f<T>() where for<'a> &'a T: IntoIterator<Item = &'a u8>, T: ~const Drop, 'a: 'b + 'c, {}",
      "use a::{b, c::*, self as d, e::{f, g as _}}; use ::std; use *; use {a, b}; use crate::m::{self};",
      "extern crate alloc; extern crate self as me; extern crate std as _;",
      "extern \"C\" { fn f(x: u8, ...); static X: u8; type T; } extern {}",
      "unsafe extern \"C\" { pub safe fn f(); pub unsafe fn g(); safe static X: u8; unsafe static Y: u8; }",
      "#[unsafe(no_mangle)] #[cfg_attr(test, derive(Debug))] #[doc = \"x\"] fn f() {}",
      "#![allow(unused)] #![cfg_attr(x, y)] mod m; mod n { #![allow(x)] fn f() {} }",
      "macro_rules! m { () => {} } macro_rules! n ( () => () ); m!(x); m![y]; m! { z } ::a::b!{}",
      "pub macro m($x:expr) { $x } macro n { () => {} }",
      "trait A: B + 'static where Self: Sized { const X: u8; const Y: u8 = 1; type T: Copy = u8; fn f(&self); fn g() {} }",
      "unsafe trait A {} auto trait B {} unsafe auto trait C {} trait D = E + F where G: H;",
      "impl<T> A for T where T: B { default fn f(&mut self) {} type X = u8; } impl !Send for S {}",
      "unsafe impl<'a, T: ?Sized> Send for &'a T {} impl<T, const N: usize> const Default for [T; N] {}",
      "impl dyn Any + Send {} impl <T as A>::B {} impl<> S {} default impl<T> X for T {}",
      "impl S { pub const fn f(self) {} async fn g(&'a mut self) {} fn h(mut self) {} fn i(self: &Self) {} }",
      "struct S { r#type: u8 } fn r#match() {} pub(crate) use r#fn::x;",
      "fn f<'r#a>(x: &'r#a u8) -> &'r#a u8 { x } const C: &CStr = c\"x\";",
      "fn f<F: async Fn() -> u8, G: ?Sized + for<'a> Fn(&'a u8)>() {} type A = [u8; { 1 + 2 }];",
  };
  // EXPECT lets the loop go on, so one run lists every form that is refused, each with its
  // message.
  for (const char* c : cases) EXPECT_EQ(file_error(c), "<ok>") << c;
}

TEST(ParseFile, Errors) {
  // The wording at the end of input depends on what was expected: a missing `;` gives a plain
  // "expected", while a missing brace or identifier puts "unexpected end of input" in front. The
  // comparison is exact, so both forms are fixed here.
  const std::pair<const char*, const char*> cases[] = {
      {"struct S", "expected `;` @ <call>..<call>"},
      {"struct S { a u8 }", "expected `:` @ u8..u8"},
      {"struct S { a: u8 b: u8 }", "expected `,` @ b..b"},
      {"type A = Vec<u8 u16>;", "expected `,` @ u16..u16"},
      {"type A = *u8;", "expected `mut` or `const` keyword in raw pointer type @ u8..u8"},
      {"type A = (u8 u16);", "expected `,` @ u16..u16"},
      {"use a::{b c};", "expected `,` @ c..c"},
      {"impl S", "unexpected end of input, expected curly braces @ <call>..<call>"},
      {"mod m { fn }", "unexpected end of input, expected identifier @ }..}"},
      {"#[] fn f() {}", "unexpected end of input, expected identifier @ ]..]"},
      {"let x = 1;", "expected item @ let..let"},
      {"enum E { A(u8) B }", "expected `,` @ B..B"},
  };
  for (const auto& [input, want] : cases) EXPECT_EQ(file_error(input), want) << input;
}

// Fragments of declarative macros (`$vis`, `$t:ty`, `$i:item`) arrive as
// invisible groups; each stands where its kind is expected.
TokenVec wrap_invisible(TokenSpan toks, std::uint32_t begin, std::uint32_t end) {
  // `begin` and `end` index the flat token list, where a group is one entry followed by its
  // contents. The wrapped stretch must not cut through a group, or the lengths would no longer
  // nest.
  TokenVec out(toks.begin(), toks.begin() + begin);
  // A group at `i` reaches to entry `i + len`, so it encloses the new entry if that is at least
  // `begin`. In `async fn f(x: Vec<u8>) {}` the parentheses are entry 3 with length 6; 3 + 6 = 9
  // is not below 6, so their length becomes 7. A group that ends before `begin` keeps its length.
  for (std::uint32_t i = 0; i < begin; ++i)
    if (out[i].is_group() && i + out[i].len >= begin) ++out[i].len;  // groups around it
  Token g;
  g.kind = TokKind::Group;
  g.delim = Delim::None;
  // The length counts the contents without the group's own entry. With `begin == end` it is 0, an
  // empty fragment.
  g.len = end - begin;
  out.push_back(g);
  // Copies from `begin`, not `end`: the wrapped tokens follow the new entry directly, and its
  // length alone makes them its contents.
  out.insert(out.end(), toks.begin() + begin, toks.end());
  return out;
}

TEST(FnItem, InvisibleGroups) {
  struct Case {
    const char* input;
    std::uint32_t begin, end;  // flat entries to wrap
    const char* vis;
    const char* sig;
  };
  // The ranges count flat entries: `pub`, the parentheses and `crate` are 0 to 2, hence 0, 3. The
  // second case is an empty `$vis`, which must be taken as the visibility and not block `async`.
  // The third wraps the four entries of `Vec<u8>` inside the parameter list.
  const Case cases[] = {
      {"pub(crate) async fn f() {}", 0, 3, "⟦ pub ( crate ) ⟧", "async fn f ()"},
      {"async fn f() {}", 0, 0, "⟦⟧", "async fn f ()"},
      {"async fn f(x: Vec<u8>) {}", 6, 10, "", "async fn f ( x : ⟦ Vec < u8 > ⟧ )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Source src(c.input);
    TokenVec toks = wrap_invisible(src.tokens, c.begin, c.end);
    Arena arena;
    FnItem* f = nullptr;
    std::optional<Error> err = parse_top_level(toks, arena, [&](Parser& p) {
      f = p.parse_fn_item();
      return f != nullptr;
    });
    ASSERT_FALSE(err) << err->messages[0].text;
    // The expected strings mark invisible groups with `⟦ ⟧`, which shows that the group itself,
    // not just its contents, belongs to the visibility.
    EXPECT_EQ(to_string(f->vis.tokens(), true), c.vis);
    EXPECT_EQ(to_string(f->sig.tokens(), true), c.sig);
  }
  // An `$item` that starts with `pub` is an item, not a visibility.
  Source item("pub fn f() {}");
  // The five entries are `pub`, `fn`, `f`, `()` and `{}`, so the group holds the whole item.
  TokenVec toks = wrap_invisible(item.tokens, 0, 5);
  Arena arena;
  EXPECT_FALSE(parse_top_level(toks, arena, [](Parser& p) { return p.parse_file(); }));
}

// Deep nesting gives an error at the offending token, never a crashed
// compiler.
TEST(ParseFile, NestingLimit) {
  // The input is the prefix, `open` repeated, the inner text, `close` repeated as often, and the
  // suffix.
  struct Deep {
    const char* prefix;
    const char* open;
    const char* inner;
    const char* close;
    const char* suffix;
    const char* at;  // the token the error points at
  };
  // Each row nests through a different construct: references, pointers, tuples, slices, generic
  // arguments, qualified paths, bounds, modules and use trees. A recursive rule added to the
  // parser needs its own row. For `Vec<` the error is at the path, not at `<`.
  const Deep cases[] = {
      {"type T = ", "&", "u8", "", ";", "&"},
      {"type T = ", "*const ", "u8", "", ";", "*"},
      {"type T = ", "(", "u8", ")", ";", "("},
      {"type T = ", "[", "u8", "]", ";", "["},
      {"type T = ", "Vec<", "u8", ">", ";", "Vec"},
      {"type T = ", "<", "u8", ">::X", ";", "<"},
      {"fn f<T: ", "A<", "u8", ">", ">() {}", "A"},
      {"fn f<T: ", "(", "A", ")", ">() {}", "("},
      {"", "mod m { ", "", "}", "", "mod"},
      {"use ", "{", "a", "}", ";", "{"},
  };
  const std::string want = "nesting too deep";
  for (const Deep& d : cases) {
    SCOPED_TRACE(d.open);
    std::string code = d.prefix;
    // Deep enough that recursion without a limit would overflow: even 16 bytes of stack a level
    // come to 16 MB, more than the usual 8 MB.
    const int n = 1000000;
    code.reserve(n * 8);
    for (int i = 0; i < n; ++i) code += d.open;
    code += d.inner;
    for (int i = 0; i < n; ++i) code += d.close;
    code += d.suffix;
    std::string err = file_error(code);
    EXPECT_EQ(err.substr(0, want.size()), want) << err.substr(0, 200);
    // The length 4 is for " @ " and one dot of the `..` after the first token. For `Vec` the seven
    // characters " @ Vec." are compared; the dot keeps a longer token with the same beginning from
    // matching.
    EXPECT_EQ(err.substr(want.size(), 4 + std::string(d.at).size()), std::string(" @ ") + d.at + ".")
        << err.substr(0, 200);
  }
}

}  // namespace
}  // namespace zv::syntax
