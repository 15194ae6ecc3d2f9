//! Depth and size through rustc: nesting as deep as rustc compiles in plain
//! code expands in every macro and runs with the right values; a nesting far
//! deeper than the stack allows crosses the bridge both ways and comes back
//! as one clear error at a token inside it (no crash, no panic); a megabyte
//! literal passes through.

use zorvane_uitest::harness::Snippet;

const LIMIT_MESSAGE: &str = "nesting too deep";

fn nested(open: &str, inner: &str, close: &str, depth: usize) -> String {
    format!("{}{}{}", open.repeat(depth), inner, close.repeat(depth))
}

#[test]
fn nesting_past_the_stack_is_one_error_inside_the_nesting() {
    // A million levels that are flat in tokens: rustc's own lexer recurses
    // on delimiters and overflows long before a million of them reach a
    // macro, and for the test attribute rustc parses the item first, so its
    // own parser's limits come before ours.
    let depth = 1_000_000;
    let negations = format!("{}1i32", "-".repeat(depth));
    let closures = format!("{}1", "|| ".repeat(depth));
    // (what, source, marker: the text just before the nesting starts)
    let cases: Vec<(&str, String, &str)> = vec![
        ("join", format!("pub async fn f() {{ let _ = zorvane::join!(ready(0), {}); }}", negations), "ready(0), "),
        ("try_join", format!("pub async fn f() {{ let _ = zorvane::try_join!({}); }}", closures), "try_join!("),
        (
            "select",
            format!("pub async fn f() {{ zorvane::select! {{ x = ready(0) => {} }} }}", negations),
            "=> ",
        ),
        (
            "select_biased",
            format!("pub async fn f() {{ zorvane::select_biased! {{ x = {} => 1 }} }}", closures),
            "x = ",
        ),
        (
            "stream_select",
            format!("pub fn f() {{ let _ = zorvane::stream_select!(a, {}); }}", negations),
            "stream_select!(a, ",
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
        // At a token inside the nesting, where the stack ran out: not at its
        // start or end, and not at the whole invocation.
        let start = source.find(marker).unwrap() + marker.len();
        let at = err.primary().unwrap().byte_start;
        let covered = err.covered().unwrap_or("");
        // (Rust 1.63 spans each `|` of a `||` as the whole operator.)
        assert!(["-", "|", "||"].contains(&covered), "{}: covers {:?}", what, covered);
        assert!(at > start + 1_000 && at < start + depth, "{}: at {} (nesting starts at {})", what, at, start);
    }
}

#[test]
fn nesting_as_deep_as_rustc_takes_and_a_megabyte_literal_compile_and_run() {
    let literal = format!("\"{}\"", "z".repeat(1 << 20));
    // 600 blocks and 1,000 parentheses: what rustc compiles in plain code.
    let parens = nested("(", "7", ")", 1_000);
    let blocks = nested("{", "8", "}", 600);
    let source = format!(
        r#"
// Written out by hand, every level but one would draw a lint.
#![allow(unused_parens, unused_braces)]
use zorvane::future::{{ready, FutureExt}};
use zorvane::stream::StreamExt;

fn main() {{
    let (a, b, c) = async {{ zorvane::join!(ready({parens}), async {{ {blocks} }}, async {{ {literal}.len() }}) }}
        .now_or_never()
        .unwrap();
    println!("join {{}} {{}} {{}}", a, b, c);
    let r: Result<(i32, i32), ()> =
        async {{ zorvane::try_join!(ready(Ok({parens})), async {{ Ok({blocks}) }}) }}.now_or_never().unwrap();
    println!("try_join {{:?}}", r);
    let s = async {{
        zorvane::select! {{
            x = ready({parens}).fuse() => {handler},
        }}
    }}
    .now_or_never()
    .unwrap();
    let t = async {{
        zorvane::select_biased! {{
            x = ready({parens}).fuse() => {handler},
            complete => {blocks},
        }}
    }}
    .now_or_never()
    .unwrap();
    println!("select {{}} {{}}", s, t);
    let mut items: Vec<usize> = async {{
        zorvane::stream_select!(
            zorvane::stream::iter(vec![{parens}]),
            zorvane::stream::iter(vec![{blocks}]),
            zorvane::stream::iter(vec![{literal}.len()])
        )
        .collect()
        .await
    }}
    .now_or_never()
    .unwrap();
    items.sort();
    println!("stream_select {{:?}}", items);
}}

#[cfg(test)]
mod tests {{
    #[zorvane_test::test]
    async fn deep_body() {{
        let a = async {{ {parens} }}.await;
        let b = {blocks};
        assert_eq!((a, b), (7, 8));
    }}
}}
"#,
        parens = parens,
        blocks = blocks,
        handler = nested("{", "x + 1", "}", 600),
        literal = literal,
    );
    let run = Snippet::new(source.clone()).run();
    assert!(run.success(), "{}\n{}", run.compiled.rendered(), run.stderr);
    assert_eq!(
        run.stdout,
        "join 7 8 1048576\ntry_join Ok((7, 8))\nselect 8 8\nstream_select [7, 8, 1048576]\n"
    );
    let tests = Snippet::new(source).run_tests();
    assert!(tests.run.success(), "{}\n{}", tests.run.compiled.rendered(), tests.run.stderr);
    assert_eq!(tests.outcome("tests::deep_body"), Some(zorvane_uitest::harness::Outcome::Passed));
}
