//! Async tests written with the attribute, run by `cargo test` itself.

use std::future::Future;
use std::pin::Pin;
use std::task::{Context, Poll};

/// Pending on its first poll (waking itself), ready on the second.
struct YieldOnce(bool);

impl Future for YieldOnce {
    type Output = u32;

    fn poll(mut self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<u32> {
        if self.0 {
            return Poll::Ready(7);
        }
        self.0 = true;
        cx.waker().wake_by_ref();
        Poll::Pending
    }
}

#[zorvane_test::test]
async fn runs_the_body_to_completion() {
    assert_eq!(YieldOnce(false).await + async { 1 }.await, 8);
}

#[zorvane_test::test]
async fn returns_the_bodys_result() -> Result<(), String> {
    let n: u32 = "42".parse().map_err(|e| format!("{:?}", e))?;
    assert_eq!(n, 42);
    Ok(())
}

/// A doc comment stays on the test.
#[zorvane_test::test]
#[should_panic(expected = "from the async body")]
async fn keeps_should_panic() {
    YieldOnce(false).await;
    panic!("from the async body");
}

#[zorvane_test::test]
#[ignore]
async fn keeps_ignore() {
    panic!("an ignored test ran");
}

#[zorvane_test::test()]
async fn accepts_empty_parentheses() {
    #![allow(unused_variables)]
    let unused = YieldOnce(false).await;
}
