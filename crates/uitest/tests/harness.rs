//! The rustc harness itself, on plain Rust that needs no macro engine.

use zorvane_uitest::harness::{Outcome, Snippet};

#[test]
fn a_type_error_reports_its_message_and_the_text_it_covers() {
    let out = Snippet::new("pub fn f() -> u8 {\n    \"x\"\n}\n").check();
    assert!(!out.ok);
    assert_eq!(
        out.error_texts(),
        vec![("mismatched types".to_string(), "\"x\"".to_string())],
        "{}",
        out.rendered()
    );
    let err = out.errors()[0];
    assert_eq!(err.code.as_deref(), Some("E0308"));
    let primary = err.primary().unwrap();
    assert_eq!((primary.line_start, primary.column_start), (2, 5));
    // The return type is a second, labelled span.
    assert!(
        err.spans.iter().any(|s| !s.is_primary && s.text.as_deref() == Some("u8")),
        "{:?}",
        err.spans
    );
}

#[test]
fn compile_error_reports_its_message_over_the_whole_invocation() {
    let source = "const _: () = ();\ncore::compile_error!{\"a \\\"quoted\\\" message\"}\n";
    let out = Snippet::new(source).check();
    assert_eq!(
        out.error_texts(),
        vec![(
            "a \"quoted\" message".to_string(),
            "core::compile_error!{\"a \\\"quoted\\\" message\"}".to_string()
        )],
        "{}",
        out.rendered()
    );
}

#[test]
fn a_span_made_by_a_macro_records_the_invocation_it_came_from() {
    // The error sits in the macro's body, which is in the snippet too.
    let source = "macro_rules! bad { () => { compile_error!(\"inside\") } }\nconst _: () = bad!();\n";
    let out = Snippet::new(source).check();
    let err = out.errors()[0];
    assert_eq!(err.message, "inside");
    assert_eq!(err.covered(), Some("compile_error!(\"inside\")"));
    let expansion = err.primary().unwrap().expansion.as_ref().unwrap();
    assert_eq!(expansion.macro_decl_name, "bad!");
    assert_eq!(expansion.span.text.as_deref(), Some("bad!()"));
}

#[test]
fn warnings_come_back_and_a_clean_snippet_is_ok() {
    let out = Snippet::new("pub fn f() { let unused = 1; }").check();
    assert!(out.ok);
    let warnings = out.warnings();
    assert_eq!(warnings.len(), 1, "{}", out.rendered());
    assert_eq!(warnings[0].message, "unused variable: `unused`");
    assert_eq!(warnings[0].covered(), Some("unused"));

    let clean = Snippet::new("pub fn f() -> u8 { 1 }").check();
    assert!(clean.ok && clean.diagnostics.is_empty(), "{}", clean.rendered());
}

#[test]
fn the_edition_is_chosen_per_snippet() {
    // `async fn` is an error in 2015 and fine from 2018 on.
    let source = "pub async fn f() {}";
    assert!(Snippet::new(source).check().ok);
    assert!(Snippet::new(source).edition("2018").check().ok);
    assert!(!Snippet::new(source).edition("2015").check().ok);
}

#[test]
fn a_program_runs_and_its_output_and_panic_come_back() {
    let ok = Snippet::new("fn main() { println!(\"out\"); eprintln!(\"err\"); }").run();
    ok.assert_success();
    assert_eq!((ok.stdout.as_str(), ok.stderr.as_str()), ("out\n", "err\n"));

    let panics = Snippet::new("fn main() {\n    panic!(\"it's {} o'clock\", 5);\n}\n").run();
    assert!(panics.compiled.ok && !panics.success());
    assert_eq!(panics.status.and_then(|s| s.code()), Some(101));
    assert_eq!(panics.panic_message().as_deref(), Some("it's 5 o'clock"));

    let exits = Snippet::new("fn main() { std::process::exit(3) }").run();
    assert_eq!(exits.status.and_then(|s| s.code()), Some(3));
    assert_eq!(exits.panic_message(), None);

    let broken = Snippet::new("fn main() { let x: u8 = \"no\"; }").run();
    assert!(!broken.compiled.ok && broken.status.is_none());
}

#[test]
fn a_program_that_hangs_is_killed_at_the_timeout() {
    let run = Snippet::new("fn main() { loop { std::thread::park(); } }")
        .timeout(std::time::Duration::from_secs(3))
        .run();
    assert!(run.timed_out && !run.success());
}

#[test]
fn test_outcomes_are_read_per_test() {
    let source = r#"
        #[test] fn passes() {}
        #[test] fn fails() { assert_eq!(1, 2); }
        #[test] #[ignore] fn skipped() {}
        #[test] #[ignore = "slow"] fn skipped_with_reason() {}
        mod inner { #[test] fn nested() {} }
    "#;
    let tests = Snippet::new(source).run_tests();
    assert!(tests.run.compiled.ok, "{}", tests.run.compiled.rendered());
    assert!(!tests.run.success(), "a failing test fails the run");
    let cases = [
        ("passes", Some(Outcome::Passed)),
        ("fails", Some(Outcome::Failed)),
        ("skipped", Some(Outcome::Ignored)),
        ("skipped_with_reason", Some(Outcome::Ignored)),
        ("inner::nested", Some(Outcome::Passed)),
        ("absent", None),
    ];
    for (name, outcome) in cases {
        assert_eq!(tests.outcome(name), outcome, "{}:\n{}", name, tests.run.stdout);
    }

    let all = Snippet::new(source).run_arg("--include-ignored").run_tests();
    assert_eq!(all.outcome("skipped"), Some(Outcome::Passed));
}

#[test]
fn the_support_crates_are_linked_into_snippets() {
    let source = r#"
        use zorvane::future::{ready, FutureExt};
        use zorvane_uitest::fixtures::pending_then;
        fn main() {
            let v = zorvane_test::__private::block_on(pending_then(3, 40)) + ready(2).now_or_never().unwrap();
            println!("{}", v);
        }
    "#;
    let run = Snippet::new(source).run();
    run.assert_success();
    assert_eq!(run.stdout, "42\n");
}

#[test]
fn clippy_lints_come_back_as_warnings() {
    if !zorvane_uitest::harness::clippy_wanted() {
        return;
    }
    let out = Snippet::new("pub fn f(x: u8) -> u8 { return x; }").clippy();
    assert!(out.ok, "{}", out.rendered());
    let codes: Vec<_> = out.warnings().iter().map(|w| w.code.clone()).collect();
    assert_eq!(codes, vec![Some("clippy::needless_return".to_string())], "{}", out.rendered());
}
