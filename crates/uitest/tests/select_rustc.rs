//! `select!` and `select_biased!` through rustc: what must not compile, a
//! large select, and lint cleanliness of the expansion (the messages of
//! malformed input: grammar_tables.rs).

use zorvane_uitest::harness::Snippet;

/// A library whose one async function holds `select!` (or `select_biased!`)
/// with the given input.
fn in_async_fn(mac: &str, input: &str) -> String {
    format!(
        "use zorvane::future::ready;\n\
         pub async fn f() -> i32 {{\n    zorvane::{}! {{ {} }}\n}}\n",
        mac, input
    )
}

#[test]
fn a_refutable_pattern_does_not_compile() {
    let out = Snippet::new(in_async_fn("select", "Some(v) = ready(Some(1)) => v")).check();
    assert!(!out.ok, "compiled:\n{}", out.rendered());
    let codes: Vec<_> = out.errors().iter().map(|d| d.code.clone()).collect();
    assert_eq!(codes, vec![Some("E0004".to_string())], "{}", out.rendered());
}

#[test]
fn a_future_that_is_not_fused_or_not_unpin_is_rejected() {
    // By path: the type assertions reject it. Moved: the poll closure does.
    let snippets = [
        "let fut = async { 1 }; zorvane::select! { v = fut => v }",
        "zorvane::select! { v = async { 1 } => v }",
        "let mut fut = Box::pin(std::future::ready(1)); zorvane::select! { v = fut => v }",
    ];
    for body in snippets {
        let source = format!("pub async fn f() -> i32 {{ {} }}", body);
        let out = Snippet::new(source).check();
        assert!(!out.ok && !out.errors().is_empty(), "compiled: {}", body);
    }
}

#[test]
fn a_select_with_a_hundred_cases_works() {
    let mut cases = String::new();
    for i in 0..100 {
        // Only case 73 is ever ready.
        if i == 73 {
            cases.push_str(&format!("v{} = ready({}u32) => v{} * 2,\n", i, i, i));
        } else {
            cases.push_str(&format!("v{} = pending::<u32>() => v{},\n", i, i));
        }
    }
    let source = format!(
        "use zorvane::future::{{pending, ready}};\n\
         fn main() {{\n\
             for _ in 0..20 {{\n\
                 let got = zorvane_test::__private::block_on(async {{ zorvane::select! {{ {} }} }});\n\
                 assert_eq!(got, 146);\n\
             }}\n\
             let biased = zorvane_test::__private::block_on(async {{ zorvane::select_biased! {{ {} }} }});\n\
             println!(\"{{}}\", biased);\n\
         }}\n",
        cases, cases
    );
    // Two selects of a hundred cases take rustc tens of seconds to type-check
    // (see README's Limits), more on a loaded machine or an older rustc.
    let run = Snippet::new(source).timeout(std::time::Duration::from_secs(600)).run();
    run.assert_success();
    assert_eq!(run.stdout.trim(), "146");
}

#[test]
fn the_exhausted_panic_reaches_the_program_with_its_text() {
    let source = "fn main() {\n\
        let mut done = zorvane::future::Fuse::<zorvane::future::Ready<u8>>::terminated();\n\
        zorvane_test::__private::block_on(async { zorvane::select! { v = done => drop(v) } });\n\
    }\n";
    let run = Snippet::new(source).run();
    run.compiled.assert_ok();
    assert!(!run.success());
    assert_eq!(
        run.panic_message().as_deref(),
        Some("all futures in select! were completed, but no `complete =>` handler was provided")
    );
}

/// Every form of the expansion in a user crate that denies nothing and
/// allows nothing: no warning may come from the macros.
const LINT_FIXTURE: &str = r#"
use zorvane::future::{pending, ready, Fuse, Ready};
use zorvane::{select, select_biased};

pub async fn all_forms(flag: bool) -> u32 {
    let mut by_path = ready(1u32);
    let mut done = Fuse::<Ready<u32>>::terminated();
    let a = select! { x = by_path => x, y = ready(2u32) => y + 1 };
    let b = select_biased! { x = pending::<u32>() => x, y = ready(2u32) => { y } };
    let c = select! { x = done => x, default => 3, complete => 4 };
    let d = select_biased! { x = ready(5u32) => x, default => { 6 } };
    let e = select! { complete => 7 };
    let f = select! { | Ok(v) | Err(v) = ready(if flag { Ok(8u32) } else { Err(9) }) => v };
    let mut sum = 0;
    let mut again = ready(10u32);
    loop {
        select! {
            v = again => sum += v,
            complete => break,
        }
    }
    a + b + c + d + e + f + sum
}

pub fn no_await() -> u32 {
    select! { x = pending::<u32>() => x, default => 0 }
}
"#;

#[test]
fn the_expansion_draws_no_warning_from_rustc_or_clippy() {
    let out = Snippet::new(LINT_FIXTURE).check();
    out.assert_ok();
    assert!(out.warnings().is_empty(), "rustc:\n{}", out.rendered());
    if !zorvane_uitest::harness::clippy_wanted() {
        return;
    }
    let out = Snippet::new(LINT_FIXTURE).clippy();
    out.assert_ok();
    assert!(out.warnings().is_empty(), "clippy:\n{}", out.rendered());
}
