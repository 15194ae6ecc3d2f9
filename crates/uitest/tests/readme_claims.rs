//! What the README promises about `select!`'s futures, and each entry of
//! its "Limits" section: the failure and its workaround, compiled.

use zorvane_uitest::harness::{clippy_wanted, rustc_minor, Compiled, Snippet};

/// Messages of every error, for failure output and substring checks.
fn messages(out: &Compiled) -> String {
    out.errors().iter().map(|e| e.message.as_str()).collect::<Vec<_>>().join("\n")
}

#[test]
fn only_a_future_written_as_a_variable_must_be_unpin() {
    let run = |body: &str| {
        let source = format!(
            "use zorvane::future::{{FutureExt, ready}};\n\
             async fn fetch(n: u32) -> u32 {{ ready(n).await }}\n\
             fn main() {{\n    let out = async {{\n{}\n    }}.now_or_never();\n    println!(\"{{:?}}\", out);\n}}\n",
            body
        );
        Snippet::new(source).run()
    };
    // Moved into the expansion, and pinned there: no boxing.
    let moved = run("zorvane::select! { x = fetch(1).fuse() => x, y = fetch(2).fuse() => y }");
    moved.assert_success();
    assert!(moved.stdout == "Some(1)\n" || moved.stdout == "Some(2)\n", "{}", moved.stdout);

    // Borrowed where it stands: `Unpin` is needed, `.boxed()` gives it.
    let unboxed = run("let mut f = fetch(1).fuse();\nzorvane::select! { x = f => x }");
    assert!(messages(&unboxed.compiled).contains("cannot be unpinned"), "{}", unboxed.compiled.rendered());
    let boxed = run("let mut f = fetch(1).boxed().fuse();\nzorvane::select! { x = f => x }");
    assert_eq!(boxed.assert_success().stdout, "Some(1)\n");

    // `.boxed()` needs `Send`; `.boxed_local()` takes the rest.
    let local = "let rc = std::rc::Rc::new(3);\nlet mut f = async move { *rc }.BOX().fuse();\nzorvane::select! { x = f => x }";
    let not_send = run(&local.replace("BOX", "boxed"));
    assert!(messages(&not_send.compiled).contains("cannot be sent between threads safely"), "{}", not_send.compiled.rendered());
    assert_eq!(run(&local.replace("BOX", "boxed_local")).assert_success().stdout, "Some(3)\n");
}

#[test]
fn a_future_written_as_a_variable_keeps_its_progress_across_selects() {
    assert_eq!(keeps_progress(""), "[\"fast\", \"slow\"] 3\n");
}

#[test]
fn so_does_one_passed_through_a_macro_rules_expr_fragment() {
    let forward = "macro_rules! race {\n    ($seen:ident, $a:expr, $b:expr) => {\n        \
                   zorvane::select_biased! { x = $a => $seen.push(x), x = $b => $seen.push(x) }\n    };\n}\n";
    assert_eq!(keeps_progress(forward), "[\"fast\", \"slow\"] 3\n");
}

/// `slow` is polled in place by the first select!, which `fast` wins; the
/// second one finds it part-way, not restarted. With `race!` defined in
/// `forward`, the futures reach select_biased! through it.
fn keeps_progress(forward: &str) -> String {
    let invocation = if forward.is_empty() {
        "zorvane::select_biased! {\n                x = slow => seen.push(x),\n                x = fast => seen.push(x),\n            }"
    } else {
        "race!(seen, slow, fast)"
    };
    let source = r#"
use zorvane::future::FutureExt;
use zorvane_uitest::fixtures::{pending_then, Counter};
FORWARD
fn main() {
    let polls = Counter::new();
    let mut slow = pending_then(2, "slow").count_polls(&polls).fuse();
    let mut fast = pending_then(0, "fast").fuse();
    let mut seen = Vec::new();
    zorvane_uitest::fixtures::block_on(async {
        for _ in 0..2 {
            INVOCATION
        }
    });
    println!("{:?} {}", seen, polls.get());
}
"#
    .replace("FORWARD", forward)
    .replace("INVOCATION", invocation);
    Snippet::new(source).run().assert_success().stdout.clone()
}

/// One limit: a crate that fails, and the same crate with the workaround.
struct Limit {
    what: String,
    edition: &'static str,
    fails: String,
    /// A substring of one of the errors.
    message: &'static str,
    works: String,
}

fn merge() -> String {
    "pub fn merge() -> impl zorvane::stream::Stream<Item = u8> {\n    \
     zorvane::stream_select!(zorvane::stream::iter([1u8]), zorvane::stream::iter([2u8]))\n}\n"
        .to_string()
}

const SELECT: &str = "pub async fn pick(a: zorvane::future::Ready<u8>) -> u8 {\n    \
                      let mut a = zorvane::future::FutureExt::fuse(a);\n    zorvane::select! { x = a => x }\n}\n";

fn limits() -> Vec<Limit> {
    let mut limits = Vec::new();
    // A user item named like a prelude name that the expansion writes
    // bare; the workaround keeps it out of the module of the invocation.
    for (what, item, invocation) in [
        ("a glob-imported variant `None`", "pub enum State { None, Busy }\nuse State::*;\n", merge()),
        ("a type `Option`", "pub struct Option<T>(T);\n", merge()),
        ("a type `usize`", "#[allow(non_camel_case_types)]\npub struct usize;\n", merge()),
        ("a macro `panic!`", "macro_rules! panic { ($($t:tt)*) => { 0u8 } }\n", merge()),
        ("a trait `FnMut`", "pub trait FnMut {}\n", SELECT.to_string()),
        // `#[derive(Debug)]` on the merged stream becomes `#[derive(Copy)]`.
        ("a derive `Debug`", "pub use ::core::marker::Copy as Debug;\n", merge()),
    ] {
        limits.push(Limit {
            what: format!("shadowing: {}", what),
            edition: "2021",
            fails: format!("#![allow(unused)]\n{}{}", item, invocation),
            message: "",
            works: format!("#![allow(unused)]\nmod items {{\n{}}}\n{}", item, invocation),
        });
    }
    let program = format!("{}{}", SELECT, merge()).replace("zorvane::", "::zorvane::");
    limits.push(Limit {
        what: "#[no_implicit_prelude]".to_string(),
        edition: "2021",
        fails: format!("#[no_implicit_prelude]\nmod m {{\n{}}}\n", program),
        message: "cannot find",
        works: format!("#[no_implicit_prelude]\nmod m {{\nuse ::std::prelude::v1::*;\nuse ::std::panic;\n{}}}\n", program),
    });
    limits.push(Limit {
        what: "stream_select! in #![no_std]".to_string(),
        edition: "2021",
        fails: format!("#![no_std]\n{}", merge()),
        message: "`std`",
        works: format!("#![no_std]\nextern crate std;\n{}", merge()),
    });
    // Older compilers say "failed to resolve: maybe a missing crate `core`?".
    let parse_error = "pub fn f(a: u8, b: u8) { zorvane::join!(a b); }\n";
    limits.push(Limit {
        what: "a parse error in edition 2015".to_string(),
        edition: "2015",
        fails: parse_error.to_string(),
        message: "`core`",
        works: format!("extern crate core;\n{}", parse_error),
    });
    // Nothing constrains the result's type without a future or `complete`.
    // The workaround is a `complete` case, whose body is then the value.
    // Rust 1.63 words the first "type inside `async fn` body must be known".
    let unknown = if rustc_minor() > 63 { "type annotations needed" } else { "must be known" };
    for (what, asyncness, cases, message) in [
        ("select! {}", "async ", "", unknown),
        ("select! of `default` alone", "", "default => 1u8,", "type annotations needed"),
    ] {
        let select = |cases: &str| format!("pub {}fn f() -> u8 {{ zorvane::select! {{ {} }} }}\n", asyncness, cases);
        limits.push(Limit {
            what: what.to_string(),
            edition: "2021",
            fails: select(cases),
            message,
            works: select(&format!("{} complete => 2u8,", cases)),
        });
    }
    // The output is matched where it is held, in a binding that is not `mut`.
    let ref_mut = "pub async fn f() {\n    let mut v = zorvane::future::FutureExt::fuse(zorvane::future::ready(vec![1u8]));\n    \
                   zorvane::select! { ref mut x = v => x.push(2) }\n}\n";
    limits.push(Limit {
        what: "a `ref mut` case pattern".to_string(),
        edition: "2021",
        fails: ref_mut.to_string(),
        message: "as mutable",
        works: ref_mut.replace("ref mut x", "mut x"),
    });
    limits
}

#[test]
fn each_limit_fails_as_described_and_its_workaround_compiles() {
    for limit in limits() {
        let out = Snippet::new(limit.fails.clone()).edition(limit.edition).check();
        assert!(!out.ok, "{} compiled:\n{}", limit.what, limit.fails);
        assert!(messages(&out).contains(limit.message), "{}:\n{}", limit.what, out.rendered());
        let out = Snippet::new(limit.works.clone()).edition(limit.edition).check();
        if limit.edition == "2015" {
            // The macro's own message, once `core` resolves.
            assert_eq!(messages(&out), "expected `,`", "{}:\n{}", limit.what, out.rendered());
        } else {
            out.assert_ok();
        }
    }
}

#[test]
fn stream_select_draws_needless_continue_under_pedantic_clippy() {
    if !clippy_wanted() {
        return;
    }
    let merge = merge();
    let lints = |source: String| -> Vec<String> {
        let out = Snippet::new(format!("#![warn(clippy::pedantic)]\n#[must_use]\n{}", source)).clippy();
        out.assert_ok();
        out.warnings().iter().filter_map(|w| w.code.clone()).collect()
    };
    assert_eq!(lints(merge.clone()), ["clippy::needless_continue"]);
    assert!(lints(format!("#[allow(clippy::needless_continue)]\n{}", merge)).is_empty());
}

/// The warning that the same code written out by hand draws (Rust 1.63
/// warns for the macro only); the usual `allow` silences it.
#[test]
fn join_of_a_never_returning_future_warns_unreachable_expression() {
    let source = |allow: &str, body: &str| {
        format!("pub async fn never() -> ! {{ panic!() }}\n{}pub async fn f() {{ let _ = {}; }}\n", allow, body)
    };
    let warnings = |source: String| -> Vec<String> {
        let out = Snippet::new(source).check();
        out.assert_ok();
        out.warnings().iter().map(|w| w.message.clone()).collect()
    };
    let by_hand = if rustc_minor() > 63 { &["(never().await,)"][..] } else { &[] };
    for body in ["zorvane::join!(never())"].iter().chain(by_hand) {
        assert_eq!(warnings(source("", body)), ["unreachable expression"], "{}", body);
        assert!(warnings(source("#[allow(unreachable_code)]\n", body)).is_empty(), "{}", body);
    }
}

/// rustc parses the item under the attribute before it calls the macro:
/// its own error comes first, and the macro's follows at the same token.
#[test]
fn a_syntax_error_in_a_test_body_is_reported_by_rustc_first() {
    let source = "#[zorvane_test::test]\nasync fn broken() { let x = ; }\n";
    let out = Snippet::new(source).check();
    let errors = out.error_texts();
    assert!(!errors.is_empty(), "{}", out.rendered());
    assert_eq!(errors[0], ("expected expression, found `;`".to_string(), ";".to_string()), "{}", out.rendered());
    for (message, covered) in &errors[1..] {
        assert_eq!((message.as_str(), covered.as_str()), ("expected an expression", ";"), "{}", out.rendered());
    }
}
