//! A `select!` loop that waits for results from worker threads, with a
//! deadline: `cargo run -p zorvane --example worker`.
//!
//! The futures here are woken from other threads, so `block_on` sleeps in
//! between instead of spinning.

use std::sync::{Arc, Mutex};
use std::thread;
use std::time::Duration;
use zorvane::future::{poll_fn, FusedFuture, Future, FutureExt};
use zorvane::task::{Poll, Waker};

/// A value that another thread delivers once.
struct Slot<T> {
    value: Option<T>,
    waker: Option<Waker>,
}

/// Runs `work` on a thread of its own after `delay`; the future completes
/// with its result.
fn on_thread<T: Send + 'static>(
    delay: Duration,
    work: impl FnOnce() -> T + Send + 'static,
) -> impl Future<Output = T> {
    let slot = Arc::new(Mutex::new(Slot {
        value: None,
        waker: None,
    }));
    let theirs = slot.clone();
    thread::spawn(move || {
        thread::sleep(delay);
        let value = work();
        let mut slot = theirs.lock().unwrap();
        slot.value = Some(value);
        if let Some(waker) = slot.waker.take() {
            waker.wake();
        }
    });
    poll_fn(move |cx| {
        let mut slot = slot.lock().unwrap();
        match slot.value.take() {
            Some(value) => Poll::Ready(value),
            None => {
                slot.waker = Some(cx.waker().clone());
                Poll::Pending
            }
        }
    })
}

fn main() {
    let report = zorvane::block_on(async {
        let mut fast = on_thread(Duration::from_millis(10), || (1..=10).sum::<u32>())
            .boxed()
            .fuse();
        let mut slow = on_thread(Duration::from_millis(30), || "slow worker done")
            .boxed()
            .fuse();
        let mut deadline = on_thread(Duration::from_millis(500), || ()).boxed().fuse();
        let mut report = Vec::new();
        loop {
            zorvane::select! {
                sum = fast => report.push(format!("fast worker: sum {}", sum)),
                text = slow => report.push(text.to_string()),
                () = deadline => {
                    report.push("deadline passed".to_string());
                    break;
                }
            }
            if fast.is_terminated() && slow.is_terminated() {
                break;
            }
        }
        report
    });
    for line in report {
        println!("{}", line);
    }
}
