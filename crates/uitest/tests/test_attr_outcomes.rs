//! The async test attribute through rustc: test outcomes of `--test` builds
//! (its messages: the table in grammar_tables.rs).

use zorvane_uitest::harness::{clippy_wanted, editions, run_tests, Outcome, Snippet};

const TESTS: &str = r#"
#[zorvane_test::test]
async fn passes() {
    assert_eq!(async { 2 }.await, 2);
}

#[zorvane_test::test]
async fn fails() {
    assert_eq!(async { 1 }.await, 2);
}

#[zorvane_test::test]
#[ignore]
async fn ignored() {
    panic!("an ignored test ran");
}

#[zorvane_test::test]
async fn ok_result() -> Result<(), String> {
    Ok(())
}

#[zorvane_test::test]
async fn err_result() -> Result<(), String> {
    Err("went wrong".to_string())
}

/// A doc comment on a test.
#[zorvane_test::test]
async fn documented() {}

#[zorvane_test::test]
#[should_panic(expected = "in the body")]
async fn panics() {
    panic!("in the body");
}
"#;

#[test]
fn tests_report_their_outcome() {
    let out = run_tests(TESTS);
    out.run.compiled.assert_ok();
    let mut results = out.results.clone();
    results.sort();
    let expected = [
        ("documented", Outcome::Passed),
        ("err_result", Outcome::Failed),
        ("fails", Outcome::Failed),
        ("ignored", Outcome::Ignored),
        ("ok_result", Outcome::Passed),
        ("panics - should panic", Outcome::Passed),
        ("passes", Outcome::Passed),
    ];
    let expected: Vec<(String, Outcome)> = expected.iter().map(|&(n, o)| (n.to_string(), o)).collect();
    assert_eq!(results, expected, "stdout:\n{}", out.run.stdout);
    // Older test runners print a returned error uncaptured, to stderr.
    let printed = format!("{}{}", out.run.stdout, out.run.stderr);
    assert!(printed.contains("went wrong"), "output:\n{}", printed);
    // The ignored test really does run when asked to, and then fails.
    let out = Snippet::new(TESTS).run_arg("--include-ignored").run_tests();
    assert_eq!(out.outcome("ignored"), Some(Outcome::Failed));
}

#[test]
fn the_attribute_causes_no_warning() {
    // No `async fn` in 2015.
    for edition in editions().into_iter().filter(|&e| e != "2015") {
        let out = Snippet::new(TESTS).edition(edition).run_tests();
        let compiled = &out.run.compiled;
        compiled.assert_ok();
        assert!(compiled.warnings().is_empty(), "rustc, edition {}:\n{}", edition, compiled.rendered());
    }
    if !clippy_wanted() {
        return;
    }
    // Test functions only exist in a `--test` build.
    let out = Snippet::new(TESTS).arg("--test").clippy();
    out.assert_ok();
    assert!(out.warnings().is_empty(), "clippy:\n{}", out.rendered());
}
