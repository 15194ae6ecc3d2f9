//! The case tables of `tests/data` through rustc: each error case in a
//! real invocation gives exactly one error, with the table's message,
//! covering the marked source text (or the whole invocation).

use zorvane_uitest::cases::{self, Case, Covered};
use zorvane_uitest::harness::Snippet;

/// How a test crate holds an invocation, in a function of its own:
/// `fn case_N` `head` call input `close` `tail`.
struct Holder {
    asyncness: &'static str,
    head: &'static str,
    close: &'static str,
    tail: &'static str,
}

const IN_JOIN: Holder = Holder {
    asyncness: "async ",
    head: "(a: Ready<u8>, b: Ready<u8>, c: Ready<u8>) {\n    let _ = ",
    close: ")",
    tail: ";\n}\n",
};
const IN_STREAM_SELECT: Holder = Holder { asyncness: "", head: "() {\n    let _ = ", close: ")", tail: ";\n}\n" };
const IN_SELECT: Holder = Holder { asyncness: "async ", head: "() -> i32 {\n    ", close: " }", tail: "\n}\n" };

/// Where one case stands in the crate: the byte range that holds it and its
/// errors, and the ranges the error may cover.
struct Placed<'a> {
    case: &'a Case,
    /// The case as failure messages show it.
    shown: String,
    owner: (usize, usize),
    want: (usize, usize),
    /// Older rustc gives each character of a glued operator (`==`) the span
    /// of the whole operator: a mark that starts or ends inside one may
    /// reach its start or end.
    or_glued: Option<(usize, usize)>,
}

const OPERATOR_CHARS: &str = "=<>!&|+-*/%^.:;,#$?~@";

/// The input's bytes `lo..hi` widened to the whole operators that they
/// start or end inside, if they start or end inside one.
fn glued_range(input: &str, lo: usize, hi: usize) -> Option<(usize, usize)> {
    let is_op = |i: usize| input[i..].chars().next().map_or(false, |c| OPERATOR_CHARS.contains(c));
    if hi <= lo {
        return None;
    }
    let (mut start, mut end) = (lo, hi);
    if is_op(lo) {
        while start > 0 && is_op(start - 1) {
            start -= 1;
        }
    }
    if is_op(hi - 1) {
        while end < input.len() && is_op(end) {
            end += 1;
        }
    }
    if (start, end) == (lo, hi) {
        None
    } else {
        Some((start, end))
    }
}

/// Compiles every error case of `table`, each invoked by `call` (the
/// invocation up to its input) in `holder`, as one crate, and checks each
/// case's errors.
fn check_table(table: &str, call: &str, holder: &Holder) {
    let rows = cases::read(table, 1);
    let mut source = String::from("#![allow(unused)]\nuse zorvane::future::{ready, Ready};\n");
    let mut placed = Vec::new();
    for case in rows.iter().filter(|c| c.message.is_some()) {
        let input = &case.inputs[0];
        source.push_str(&format!("\npub {}fn case_{}{}", holder.asyncness, case.line, holder.head));
        let start = source.len();
        source.push_str(call);
        let input_at = source.len();
        source.push_str(input);
        source.push_str(holder.close);
        let invocation = (start, source.len());
        source.push_str(holder.tail);
        let want = case.covered.map_or(invocation, |c| (input_at + c.lo, input_at + c.hi));
        let or_glued = case.covered.and_then(|c| glued_range(input, c.lo, c.hi)).map(|(lo, hi)| (input_at + lo, input_at + hi));
        let shown = format!("{}{}", call, input);
        placed.push(Placed { case, shown, owner: invocation, want, or_glued });
    }
    check_errors(table, &Snippet::new(source), &placed);
}

/// Compiles `snippet` and checks that each placed case gives exactly its one
/// error and that no error stands elsewhere.
fn check_errors(table: &str, snippet: &Snippet, placed: &[Placed]) {
    let (source, out) = (snippet.source(), snippet.check());
    let mut errors: Vec<Vec<(String, (usize, usize))>> = vec![Vec::new(); placed.len()];
    for err in out.errors() {
        let span = err.primary().and_then(|s| s.in_snippet());
        let range = span.map(|s| (s.byte_start, s.byte_end));
        let owner = range.and_then(|(lo, hi)| placed.iter().position(|p| p.owner.0 <= lo && hi <= p.owner.1));
        match (owner, range) {
            (Some(i), Some(range)) => errors[i].push((err.message.clone(), range)),
            _ => panic!("{}: an error outside every case:\n{}", table, err.rendered.as_deref().unwrap_or("")),
        }
    }
    let mut failures = Vec::new();
    for (p, got) in placed.iter().zip(&errors) {
        let message = p.case.message.clone().unwrap_or_default();
        let want = vec![(message.clone(), p.want)];
        if *got != want && p.or_glued.map_or(true, |glued| *got != [(message.clone(), glued)]) {
            let text = |r: &(usize, usize)| source.get(r.0..r.1).unwrap_or("?").to_string();
            failures.push(format!(
                "{}:{}: `{}`: want {:?}, got {:?}",
                table,
                p.case.line,
                p.shown,
                want.iter().map(|(m, r)| (m.clone(), text(r))).collect::<Vec<_>>(),
                got.iter().map(|(m, r)| (m.clone(), text(r))).collect::<Vec<_>>(),
            ));
        }
    }
    assert!(failures.is_empty(), "{}\n\nrustc said:\n{}", failures.join("\n"), out.rendered());
}

#[test]
fn expression_list_errors() {
    for (call, holder) in [
        ("zorvane::join!(", &IN_JOIN),
        ("zorvane::try_join!(", &IN_JOIN),
        ("zorvane::stream_select!(", &IN_STREAM_SELECT),
    ] {
        check_table("expr_list_cases.tsv", call, holder);
    }
}

#[test]
fn select_case_errors() {
    for call in ["zorvane::select! { ", "zorvane::select_biased! { "] {
        check_table("select_cases.tsv", call, &IN_SELECT);
    }
}

/// Each error case of the test attribute in a module of its own, next to a
/// `fn f` and a `struct S` that an item left in the output would define a
/// second time. A `--test` build, where a kept test function would stay.
#[test]
fn test_attribute_errors() {
    let table = "test_attr_cases.tsv";
    let rows = cases::read(table, 2);
    let mut source = String::from("#![allow(unused)]\n");
    let mut placed = Vec::new();
    for case in rows.iter().filter(|c| c.message.is_some()) {
        let (args, item) = (&case.inputs[0], &case.inputs[1]);
        let owner_start = source.len();
        source.push_str(&format!("\nmod case_{} {{\n    ", case.line));
        let attribute_start = source.len();
        let mut column_at = [0; 2];
        source.push_str("#[zorvane_test::test");
        if !args.is_empty() {
            source.push('(');
            column_at[0] = source.len();
            source.push_str(args);
            source.push(')');
        }
        source.push(']');
        let attribute = (attribute_start, source.len());
        source.push_str("\n    ");
        column_at[1] = source.len();
        source.push_str(item);
        source.push_str("\n    fn f() {}\n    struct S;\n}\n");
        let want = case
            .covered
            .map_or(attribute, |Covered { column, lo, hi }| (column_at[column] + lo, column_at[column] + hi));
        let shown = format!("{} {}", &source[attribute.0..attribute.1], item);
        placed.push(Placed { case, shown, owner: (owner_start, source.len()), want, or_glued: None });
    }
    check_errors(table, &Snippet::new(source).arg("--test"), &placed);
}
