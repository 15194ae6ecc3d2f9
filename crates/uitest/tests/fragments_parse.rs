//! Fragments that `fragments/cases.txt` cannot write as one `$name:kind`
//! each: attributes forwarded by repetition onto generated tests, `const $b`
//! (Rust 1.79), and `unsafe $b`, which rustc itself rejects. Then malformed
//! attribute contents in an invocation, which the macros report at the
//! offending token.

use zorvane_uitest::harness::{run_tests, rustc_minor, Compiled, Outcome, Snippet};

const PRELUDE: &str = "#![allow(unused_imports)]\n\
                       use zorvane::future::{ready, FutureExt};\n\
                       use zorvane::stream::iter;\n\
                       use zorvane_test::__private::block_on;\n";

/// The same three tests, made by a user's macro that forwards
/// `$(#[$m])*` before and after the test attribute, and written out.
const TABLE_OF_TESTS: &str = r#"
mod via_macro {
    macro_rules! tests {
        ($($(#[$before:meta])* test $(#[$after:meta])* $name:ident => $v:expr;)*) => {
            $(
                $(#[$before])*
                #[zorvane_test::test]
                $(#[$after])*
                async fn $name() { let unused = 1; assert_eq!(async { $v }.await, 2); }
            )*
        };
    }
    tests! {
        #[allow(unused_variables)] test #[doc = "two"] passes => 2;
        test #[should_panic] #[allow(unused_variables)] panics => 3;
        #[allow(unused_variables)] #[ignore] test ignored => 3;
    }
}

mod by_hand {
    #[allow(unused_variables)]
    #[zorvane_test::test]
    #[doc = "two"]
    async fn passes() { let unused = 1; assert_eq!(async { 2 }.await, 2); }

    #[zorvane_test::test]
    #[should_panic]
    #[allow(unused_variables)]
    async fn panics() { let unused = 1; assert_eq!(async { 3 }.await, 2); }

    #[allow(unused_variables)]
    #[ignore]
    #[zorvane_test::test]
    async fn ignored() { let unused = 1; assert_eq!(async { 3 }.await, 2); }
}
"#;

#[test]
fn attributes_forwarded_by_repetition_reach_each_generated_test() {
    let out = run_tests(TABLE_OF_TESTS);
    out.run.compiled.assert_ok();
    // Every `allow` reached its function: no unused variable.
    assert!(out.run.compiled.warnings().is_empty(), "{}", out.run.compiled.rendered());
    for part in ["via_macro", "by_hand"] {
        let outcome = |name: &str| out.outcome(&format!("{}::{}", part, name));
        assert_eq!(outcome("passes"), Some(Outcome::Passed), "{}", out.run.stdout);
        assert_eq!(outcome("panics - should panic"), Some(Outcome::Passed), "{}", out.run.stdout);
        assert_eq!(outcome("ignored"), Some(Outcome::Ignored), "{}", out.run.stdout);
    }
}

#[test]
fn const_block_fragment_through_the_users_macro_and_by_hand() {
    if rustc_minor() < 79 {
        eprintln!("skipped: inline `const` blocks need Rust 1.79");
        return;
    }
    let src = format!(
        "{}macro_rules! user {{ ($b:block) => {{ zorvane::join!(ready(const $b)) }}; }}\n\
         fn main() {{\n\
             assert_eq!(block_on(async {{ user!({{ 6 }}) }}), (6,));\n\
             assert_eq!(block_on(async {{ zorvane::join!(ready(const {{ 6 }})) }}), (6,));\n\
         }}\n",
        PRELUDE
    );
    Snippet::new(src).run().assert_success();
}

// rustc's parser takes no block fragment after `unsafe`; through the macro
// it says so just as it does in plain code.
#[test]
fn unsafe_with_a_block_fragment_gets_rustcs_own_error() {
    let message = "cannot use a `block` macro fragment here";
    for body in ["unsafe $b", "zorvane::join!(async { unsafe $b })"] {
        let src = format!(
            "{}macro_rules! user {{ ($b:block) => {{ {} }}; }}\n\
             pub async fn f() {{ let _ = user!({{ 1 }}); }}\n",
            PRELUDE, body
        );
        let out = Snippet::new(src).check();
        let errors = out.errors();
        assert!(
            errors.len() == 1 && errors[0].message == message,
            "{}\n{}",
            body,
            out.rendered()
        );
    }
}

/// The only error of `out`, with the snippet text its span covers.
fn only_error(out: &Compiled) -> (String, String) {
    let errors = out.errors();
    assert_eq!(errors.len(), 1, "expected one error:\n{}", out.rendered());
    (errors[0].message.clone(), errors[0].covered().unwrap_or("").to_string())
}

// (An item under the test attribute is parsed by rustc before the
// attribute runs, so rustc reports its malformed attributes itself.)
#[test]
fn malformed_attribute_contents_are_reported_at_the_offending_token() {
    let left_in_brackets = "unexpected token, expected `]`";
    // (code in an async fn, message, text covered)
    let cases: &[(&str, &str, &str)] = &[
        ("zorvane::join!(#[a b c] ready(1))", left_in_brackets, "b"),
        ("zorvane::select_biased! { x = ready(1).fuse() => #[a(b) c] x, }", left_in_brackets, "c"),
        ("zorvane::try_join!(async { #[a = 1 2] let v = 1; Ok::<_, ()>(v) })", left_in_brackets, "2"),
        ("zorvane::stream_select!(#[= x] iter(vec![1]), iter(vec![2]))", "expected identifier", "="),
        ("zorvane::join!(async { #![a::] })", "unexpected end of input, expected identifier", "]"),
    ];
    for &(call, message, covered) in cases {
        let src = format!("{}pub async fn f() {{ let _ = {}; }}\n", PRELUDE, call);
        let out = Snippet::new(src).check();
        assert_eq!(only_error(&out), (message.to_string(), covered.to_string()), "{}", call);
    }
}

// A `$p:path` in the attribute reads as the path written out: what is
// left in the brackets gets the same error.
#[test]
fn attribute_path_fragment_leaves_the_same_error_as_the_path() {
    for (def, call) in [
        ("($p:path) => { zorvane::join!(#[$p b] ready(1)) }", "user!(a)"),
        ("() => { zorvane::join!(#[a b] ready(1)) }", "user!()"),
    ] {
        let src = format!(
            "{}macro_rules! user {{ {}; }}\npub async fn f() {{ let _ = {}; }}\n",
            PRELUDE, def, call
        );
        let out = Snippet::new(src).check();
        assert_eq!(
            only_error(&out),
            ("unexpected token, expected `]`".to_string(), "b".to_string()),
            "{}",
            def
        );
    }
}
