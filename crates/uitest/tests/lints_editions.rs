//! A user crate that uses every macro the way users write them builds
//! without a warning under default lints, rustc's and clippy's, with
//! warnings denied, in every edition that has `async fn`.

use zorvane_uitest::harness::{clippy_wanted, editions, Compiled, Snippet};

const USER_CRATE: &str = r#"
use zorvane::future::{pending, ready, FutureExt};
use zorvane::stream::{iter, StreamExt};

pub async fn fetch(id: u8) -> Result<u8, String> {
    if id < 10 {
        Ok(id)
    } else {
        Err(format!("no item {}", id))
    }
}

pub async fn pair() -> (u8, &'static str) {
    zorvane::join!(ready(1), async { "two" })
}

pub async fn sum(ids: (u8, u8)) -> Result<u16, String> {
    let (a, b) = zorvane::try_join!(fetch(ids.0), fetch(ids.1))?;
    Ok(u16::from(a) + u16::from(b))
}

pub async fn race() -> u32 {
    let mut fast = ready(1u32).fuse();
    let mut slow = pending::<u32>().fuse();
    zorvane::select! {
        x = fast => x,
        y = slow => y * 2,
    }
}

pub async fn drain() -> u32 {
    let mut a = ready(1u32).fuse();
    let mut b = ready(2u32).fuse();
    let mut total = 0;
    loop {
        zorvane::select_biased! {
            x = a => total += x,
            y = b => total += y,
            complete => break,
        }
    }
    total
}

pub fn poll_once() -> Option<u32> {
    let mut never = pending::<u32>().fuse();
    zorvane::select! {
        x = never => Some(x),
        default => None,
    }
}

pub async fn merged() -> Vec<i32> {
    let mut items: Vec<i32> = zorvane::stream_select!(iter(vec![1, 2]), iter(vec![3]), iter(vec![4]))
        .collect()
        .await;
    items.sort_unstable();
    items
}

#[cfg(test)]
mod tests {
    use super::*;

    #[zorvane_test::test]
    async fn everything_works() {
        assert_eq!(pair().await, (1, "two"));
        assert_eq!(race().await, 1);
        assert_eq!(drain().await, 3);
        assert_eq!(poll_once(), None);
        assert_eq!(merged().await, [1, 2, 3, 4]);
    }

    #[zorvane_test::test]
    async fn errors_come_through() -> Result<(), String> {
        assert_eq!(sum((1, 2)).await?, 3);
        assert_eq!(sum((1, 20)).await, Err("no item 20".to_string()));
        Ok(())
    }
}
"#;

fn assert_clean(tool: &str, edition: &str, out: &Compiled) {
    assert!(out.ok, "{}, edition {}:\n{}", tool, edition, out.rendered());
    assert!(out.warnings().is_empty(), "{}, edition {}:\n{}", tool, edition, out.rendered());
}

#[test]
fn every_macro_builds_without_warnings_in_every_edition() {
    let clippy = clippy_wanted();
    for edition in editions().into_iter().filter(|&e| e != "2015") {
        // Tests and their attribute only exist in a `--test` build.
        let snippet = Snippet::new(USER_CRATE).edition(edition).arg("--test").arg("-Dwarnings");
        assert_clean("rustc", edition, &snippet.check());
        if clippy {
            assert_clean("clippy", edition, &snippet.clippy());
        }
        // And the crate does what it says.
        let run = Snippet::new(USER_CRATE).edition(edition).run_tests();
        run.run.assert_success();
        assert_eq!(run.results.len(), 2, "edition {}:\n{}", edition, run.run.stdout);
    }
}
