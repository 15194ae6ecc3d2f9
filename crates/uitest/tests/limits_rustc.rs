//! Depth and size through rustc: a nesting far past the parser's limit
//! crosses the bridge both ways and comes back as one clear error at the
//! offending token (no crash, no panic); nesting under the limit and a
//! megabyte literal compile and run with the right values.

use zorvane_uitest::harness::Snippet;

const LIMIT_MESSAGE: &str = "nesting too deep";

fn nested(open: &str, inner: &str, close: &str, depth: usize) -> String {
    format!("{}{}{}", open.repeat(depth), inner, close.repeat(depth))
}

#[test]
fn nesting_past_the_limit_is_one_error_at_the_offending_token() {
    // Deep enough that any recursion over it in the bridge would show.
    let depth = 5_000;
    let parens = nested("(", "1", ")", depth);
    // (what, source, marker: the text just before the nesting starts)
    let cases: Vec<(&str, String, &str)> = vec![
        ("join", format!("pub async fn f() {{ let _ = zorvane::join!(ready(0), {}); }}", parens), "ready(0), "),
        ("try_join", format!("pub async fn f() {{ let _ = zorvane::try_join!({}); }}", parens), "try_join!("),
        (
            "select",
            format!("pub async fn f() {{ zorvane::select! {{ x = ready(0) => {} }} }}", nested("{", "x", "}", depth)),
            "=> ",
        ),
        (
            "stream_select",
            format!("pub fn f() {{ let _ = zorvane::stream_select!(a, {}); }}", parens),
            "stream_select!(a, ",
        ),
        (
            // rustc parses an attribute's item itself first, and its own
            // parser runs out of stack long before 5,000 levels.
            "test attribute",
            format!("#[zorvane_test::test] async fn t() {{ let _ = {}; }}", nested("(", "1", ")", 1_000)),
            "let _ = ",
        ),
    ];
    for (what, body, marker) in &cases {
        let source = format!("#![allow(unused)]\nuse zorvane::future::ready;\n{}\n", body);
        let out = Snippet::new(source.clone()).check();
        assert!(out.other_output.trim().is_empty(), "{}: rustc said more than diagnostics:\n{}", what, out.other_output);
        let errors = out.errors();
        assert_eq!(errors.len(), 1, "{}:\n{}", what, out.rendered());
        let err = errors[0];
        assert_eq!(err.message, LIMIT_MESSAGE, "{}", what);
        // At an opening delimiter well inside the nesting, not at its start
        // or end, and not at the whole invocation.
        let start = source.find(marker).unwrap() + marker.len();
        let at = err.primary().unwrap().byte_start;
        let covered = err.covered().unwrap_or("");
        assert!(covered == "(" || covered == "{", "{}: covers {:?}", what, covered);
        assert!(at > start && at < start + 1_000, "{}: at {} (nesting starts at {})", what, at, start);
    }
}

#[test]
fn nesting_under_the_limit_and_a_megabyte_literal_compile_and_run() {
    let literal = format!("\"{}\"", "z".repeat(1 << 20));
    let source = format!(
        r#"
use zorvane::future::{{ready, FutureExt}};
use zorvane::stream::StreamExt;

fn main() {{
    let (a, b) = async {{ zorvane::join!(ready({parens}), async {{ {literal}.len() }}) }}.now_or_never().unwrap();
    println!("join {{}} {{}}", a, b);
    let c = async {{
        zorvane::select! {{
            x = ready({parens}).fuse() => {braces},
        }}
    }}
    .now_or_never()
    .unwrap();
    println!("select {{}}", c);
    let items: Vec<usize> = async {{
        zorvane::stream_select!(zorvane::stream::iter(vec![{parens}]), zorvane::stream::iter(vec![{literal}.len()]))
            .collect()
            .await
    }}
    .now_or_never()
    .unwrap();
    let mut items = items;
    items.sort();
    println!("stream_select {{:?}}", items);
}}
"#,
        parens = nested("(", "7", ")", 200),
        braces = nested("{", "x + 1", "}", 100),
        literal = literal,
    );
    let run = Snippet::new(source).run();
    assert!(run.success(), "{}\n{}", run.compiled.rendered(), run.stderr);
    assert_eq!(run.stdout, "join 7 1048576\nselect 8\nstream_select [7, 1048576]\n");
}
