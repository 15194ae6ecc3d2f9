//! The public wrapper macros from a user's crate: they must reach this
//! crate's items whatever the user names things, under any crate name, and
//! add no warnings of their own.

use zorvane_uitest::harness::Snippet;

/// A program that uses every wrapper through a renamed crate, next to user
/// items whose names match the support items the expansions reach.
const HOSTILE_NAMES: &str = r#"
extern crate zorvane as z;

use z::future::{ready, pending};
use z::stream::{iter, StreamExt};

#[allow(dead_code)] struct Ok;
#[allow(dead_code)] struct Err;
#[allow(dead_code)] struct Pin;
#[allow(dead_code)] struct Poll;
#[allow(dead_code)] struct Context;
#[allow(dead_code)] mod future {}
#[allow(dead_code)] mod task {}
#[allow(dead_code)] mod stream {}
#[allow(dead_code)] mod async_await {}
#[allow(dead_code)] fn poll_fn() {}
#[allow(dead_code)] fn maybe_done() {}
#[allow(dead_code)] fn shuffle() {}

async fn all() -> String {
    let joined = z::join!(ready(1), ready("two"));
    let tried: Result<(u8, u8), &str> = z::try_join!(ready(Result::Ok(1)), ready(Result::Err("e")));
    let picked = z::select! { a = ready(3) => a, b = pending::<i32>() => b };
    let biased = z::select_biased! { a = ready(4) => a, b = ready(5) => b };
    let mut merged: Vec<i32> = z::stream_select!(iter(vec![6]), iter(vec![7])).collect().await;
    merged.sort_unstable();
    format!("{:?} {:?} {} {} {:?}", joined, tried, picked, biased, merged)
}

pub fn main() {
    println!("{}", zorvane_test::__private::block_on(all()));
}
"#;

#[test]
fn wrappers_reach_the_crate_whatever_the_user_names() {
    let run = Snippet::new(HOSTILE_NAMES).run();
    run.assert_success();
    assert_eq!(run.stdout, "(1, \"two\") Err(\"e\") 3 4 [6, 7]\n");
    assert!(run.compiled.warnings().is_empty(), "{}", run.compiled.rendered());
}

#[test]
fn wrappers_add_no_default_clippy_lints() {
    if !zorvane_uitest::harness::clippy_wanted() {
        return;
    }
    let out = Snippet::new(HOSTILE_NAMES).clippy();
    assert!(out.ok, "{}", out.rendered());
    assert!(out.warnings().is_empty(), "{}", out.rendered());
}
