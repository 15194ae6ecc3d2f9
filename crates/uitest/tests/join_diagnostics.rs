//! What rustc reports for `join!` and `try_join!` (malformed input: the
//! table in grammar_tables.rs): user expressions that do not type-check,
//! and the absence of warnings from the expansions themselves.

use zorvane_uitest::harness::{Compiled, Diagnostic, Snippet};

/// An async function that runs `call` (a full macro invocation) once.
fn in_async_fn(call: &str) -> String {
    format!(
        "#![allow(unused)]\n\
         use zorvane::future::{{ready, Ready}};\n\
         fn take(x: u8) -> Ready<u8> {{ ready(x) }}\n\
         pub async fn f(a: Ready<u8>, b: Ready<u8>, c: Ready<u8>) {{\n    let _ = {};\n}}\n",
        call
    )
}

/// The only error of `out`; fails with everything rustc said otherwise.
fn only_error(out: &Compiled) -> &Diagnostic {
    let errors = out.errors();
    assert_eq!(errors.len(), 1, "expected one error:\n{}", out.rendered());
    errors[0]
}

/// The byte offset of `needle` inside the first occurrence of `context`.
fn offset_in(source: &str, context: &str, needle_at: usize) -> usize {
    source.find(context).expect("context in source") + needle_at
}

#[test]
fn type_errors_in_user_expressions_point_at_the_users_tokens() {
    let cases: &[(&str, &str, &str)] = &[
        ("zorvane::join!(a, take(\"no\"))", "mismatched types", "\"no\""),
        ("zorvane::try_join!(ready(Ok::<u8, ()>(1)), ready(Ok::<u8, ()>(300u16)))", "mismatched types", "300u16"),
        ("zorvane::join!(a, b, undefined_name)", "cannot find value `undefined_name` in this scope", "undefined_name"),
    ];
    for &(call, message, covered) in cases {
        let source = in_async_fn(call);
        let out = Snippet::new(source.clone()).check();
        let err = only_error(&out);
        assert_eq!((err.message.as_str(), err.covered()), (message, Some(covered)), "{}\n{}", call, out.rendered());
        let at = offset_in(&source, call, call.find(covered).unwrap());
        assert_eq!(err.primary().unwrap().byte_start, at, "{}", call);
    }
}

#[test]
fn a_value_that_is_not_a_future_is_reported_first_at_it() {
    // Follow-on errors about the generated wrapper point at the invocation.
    let call = "zorvane::join!(a, 5u8)";
    let out = Snippet::new(in_async_fn(call)).check();
    let first = out.errors()[0];
    assert_eq!((first.message.as_str(), first.covered()), ("`u8` is not a future", Some("5u8")), "{}", out.rendered());
    for err in out.errors() {
        let covered = err.covered().unwrap_or("");
        assert!(covered == "5u8" || covered == call, "{}", out.rendered());
    }
}

// Every shape of both expansions, in a crate that denies nothing but looks
// at every default lint.
const EVERY_SHAPE: &str = r#"
use zorvane::future::{ready, Ready};
use zorvane::{join, try_join};

pub async fn shapes(a: Ready<u8>, b: Ready<u8>) -> Result<u32, ()> {
    let () = join!();
    let (x,) = join!(a);
    let (y, z) = join!(b, async { 2u8 });
    let many = join!(
        ready(0), ready(1), ready(2), ready(3), ready(4), ready(5),
        ready(6), ready(7), ready(8), ready(9), ready(10),
    );
    let () = try_join!().map_err(|()| ())?;
    let (p,) = try_join!(ready(Ok::<u8, ()>(1)))?;
    let (q, r) = try_join!(async { Ok::<_, ()>(p) }, ready(Ok(2u16)))?;
    Ok(u32::from(x) + u32::from(y) + u32::from(z) + many.10 + u32::from(q) + u32::from(r))
}
"#;

#[test]
fn the_expansions_cause_no_warning() {
    let mut runs = vec![("rustc", Snippet::new(EVERY_SHAPE).check())];
    if zorvane_uitest::harness::clippy_wanted() {
        runs.push(("clippy", Snippet::new(EVERY_SHAPE).clippy()));
    }
    for (tool, out) in runs {
        out.assert_ok();
        let warnings: Vec<_> = out.warnings().iter().map(|w| w.rendered.clone().unwrap_or_default()).collect();
        assert!(warnings.is_empty(), "{} warned:\n{}", tool, warnings.join("\n"));
    }
}
