//! The grammar tables of `tests/data` through rustc: each error case in a
//! real invocation gives exactly one error, with the table's message,
//! covering the marked source text (or the whole invocation).

use zorvane_uitest::cases::{self, Case};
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

/// Where one case stands in the crate: the invocation's byte range and the
/// ranges the error may cover.
struct Placed<'a> {
    case: &'a Case,
    invocation: (usize, usize),
    want: (usize, usize),
    /// Older rustc gives each character of a glued operator (`==`) the span
    /// of the whole operator: a mark that ends inside one may reach its end.
    or_glued: Option<(usize, usize)>,
}

const OPERATOR_CHARS: &str = "=<>!&|+-*/%^.:;,#$?~@";

/// The end of the operator that the input's bytes `lo..hi` end inside, if
/// they end inside one.
fn glued_end(input: &str, lo: usize, hi: usize) -> Option<usize> {
    let is_op = |i: usize| input[i..].chars().next().map_or(false, |c| OPERATOR_CHARS.contains(c));
    if hi <= lo || !is_op(hi - 1) || hi >= input.len() || !is_op(hi) {
        return None;
    }
    let mut end = hi;
    while end < input.len() && is_op(end) {
        end += 1;
    }
    Some(end)
}

/// Compiles every error case of `table`, each invoked by `call` (the
/// invocation up to its input) in `holder`, as one crate, and checks each
/// case's errors.
fn check_table(table: &str, call: &str, holder: &Holder) {
    let rows = cases::read(table);
    let mut source = String::from("#![allow(unused)]\nuse zorvane::future::{ready, Ready};\n");
    let mut placed = Vec::new();
    for case in rows.iter().filter(|c| c.message.is_some()) {
        source.push_str(&format!("\npub {}fn case_{}{}", holder.asyncness, case.line, holder.head));
        let start = source.len();
        source.push_str(call);
        let input_at = source.len();
        source.push_str(&case.input);
        source.push_str(holder.close);
        let invocation = (start, source.len());
        source.push_str(holder.tail);
        let want = case.covered.map_or(invocation, |(lo, hi)| (input_at + lo, input_at + hi));
        let or_glued = case
            .covered
            .and_then(|(lo, hi)| Some((input_at + lo, input_at + glued_end(&case.input, lo, hi)?)));
        placed.push(Placed { case, invocation, want, or_glued });
    }

    let out = Snippet::new(source.clone()).check();
    let mut errors: Vec<Vec<(String, (usize, usize))>> = vec![Vec::new(); placed.len()];
    for err in out.errors() {
        let span = err.primary().and_then(|s| s.in_snippet());
        let range = span.map(|s| (s.byte_start, s.byte_end));
        let owner = range.and_then(|(lo, hi)| placed.iter().position(|p| p.invocation.0 <= lo && hi <= p.invocation.1));
        match (owner, range) {
            (Some(i), Some(range)) => errors[i].push((err.message.clone(), range)),
            _ => panic!("{}: an error outside every case:\n{}", call, err.rendered.as_deref().unwrap_or("")),
        }
    }
    let mut failures = Vec::new();
    for (p, got) in placed.iter().zip(&errors) {
        let message = p.case.message.clone().unwrap_or_default();
        let want = vec![(message.clone(), p.want)];
        if *got != want && p.or_glued.map_or(true, |glued| *got != [(message.clone(), glued)]) {
            let text = |r: &(usize, usize)| source.get(r.0..r.1).unwrap_or("?").to_string();
            failures.push(format!(
                "{}:{}: `{}{}`: want {:?}, got {:?}",
                table,
                p.case.line,
                call,
                p.case.input,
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
