//! `stream_select!` through rustc's diagnostics: its own message, rustc's
//! type checks on the expansion, and no lint noise (the parser's messages:
//! grammar_tables.rs).

use zorvane_uitest::harness::{check, clippy, clippy_wanted, editions, Snippet};

fn errors_of(invocation: &str) -> Vec<(String, String)> {
    let source = format!(
        "use zorvane::stream::iter;\npub fn f() {{\n    let (a, b) = (iter(vec![1]), iter(vec![2]));\n    let _ = {};\n}}\n",
        invocation
    );
    check(&source).error_texts()
}

#[test]
fn fewer_than_two_streams_is_reported_at_the_invocation() {
    for invocation in [
        "zorvane::stream_select!()",
        "zorvane::stream_select!(a)",
        "zorvane::stream_select!(a,)",
    ] {
        assert_eq!(
            errors_of(invocation),
            [(
                "stream select macro needs at least two arguments.".to_string(),
                invocation.to_string()
            )],
            "{}",
            invocation
        );
    }
}

#[test]
fn streams_of_different_item_types_are_rejected() {
    // The types themselves carry no bounds: the mismatch shows where the
    // merged stream is used as a stream.
    let out = check(
        "use zorvane::stream::{iter, Stream};\n\
         fn takes<S: Stream>(_: S) {}\n\
         pub fn f() {\n    takes(zorvane::stream_select!(iter(vec![1u8]), iter(vec![\"x\"])));\n}\n",
    );
    assert!(!out.ok, "{}", out.rendered());
    assert!(
        out.errors().iter().any(|e| e.code.as_deref() == Some("E0271")),
        "expected a type mismatch on the item type:\n{}",
        out.rendered()
    );
}

const USER_CRATE: &str = r#"
extern crate zorvane;
extern crate zorvane_test;

use zorvane::stream::{iter, Stream, StreamExt};

pub fn merged() -> (Vec<i32>, (usize, Option<usize>)) {
    let s = zorvane::stream_select!(iter(vec![1]), iter(vec![2]), iter(vec![3]));
    let hint = s.size_hint();
    let again = zorvane::stream_select!(iter(vec![4]), iter(vec![5]));
    let mut items: Vec<i32> = zorvane_test::__private::block_on(s.collect());
    items.extend(zorvane_test::__private::block_on(again.collect::<Vec<i32>>()));
    (items, hint)
}

pub fn printed() -> String {
    format!("{:?}", zorvane::stream_select!(iter(vec![1]), iter(vec![2])))
}
"#;

#[test]
fn a_user_crate_gets_no_warning_from_the_expansion() {
    for edition in editions() {
        let out = Snippet::new(USER_CRATE).edition(edition).check();
        out.assert_ok();
        assert!(out.warnings().is_empty(), "rustc, edition {}:\n{}", edition, out.rendered());
    }
    if !clippy_wanted() {
        return;
    }
    let out = clippy(USER_CRATE);
    out.assert_ok();
    assert!(out.warnings().is_empty(), "clippy:\n{}", out.rendered());
}
