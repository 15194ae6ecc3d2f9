// Three "downloads" that need different numbers of polls, joined within one
// task: every poll of the joined future polls each unfinished download.

use std::future::Future;
use std::pin::Pin;
use std::task::{Context, Poll};

use zorvane::task::noop_waker_ref;

/// Needs `steps` polls before it is done; prints each poll.
struct Download {
    name: &'static str,
    steps: u32,
    done: u32,
    fails: bool,
}

impl Future for Download {
    type Output = Result<String, String>;
    fn poll(mut self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<Self::Output> {
        self.done += 1;
        println!("    poll {} ({}/{})", self.name, self.done, self.steps);
        if self.done < self.steps {
            cx.waker().wake_by_ref();
            return Poll::Pending;
        }
        Poll::Ready(if self.fails {
            Err(format!("{} failed", self.name))
        } else {
            Ok(format!("{} bytes", self.name.len() * 100))
        })
    }
}

fn download(name: &'static str, steps: u32, fails: bool) -> Download {
    Download { name, steps, done: 0, fails }
}

/// Polls `fut` until it is ready, counting the polls.
fn run_to_end<F: Future>(fut: F) -> (F::Output, u32) {
    let mut fut = Box::pin(fut);
    let mut cx = Context::from_waker(noop_waker_ref());
    let mut polls = 0;
    loop {
        polls += 1;
        if let Poll::Ready(out) = fut.as_mut().poll(&mut cx) {
            return (out, polls);
        }
    }
}

pub fn run() {
    println!("  join!(a, bb, ccc) with a needing 3 polls, bb 1, ccc 2:");
    let (out, polls) = run_to_end(async {
        zorvane::join!(download("a", 3, false), download("bb", 1, false), download("ccc", 2, false))
    });
    println!("  -> {:?} after {} polls of the joined future", out, polls);

    println!("  try_join!(a, bb, ccc) where bb fails on its 2nd poll, a needs 4:");
    let (out, polls) = run_to_end(async {
        zorvane::try_join!(download("a", 4, false), download("bb", 2, true), download("ccc", 3, false))
    });
    println!("  -> {:?} after {} polls, without waiting for a", out, polls);

    println!("  try_join!(a, bb) when both succeed:");
    let (out, _) = run_to_end(async { zorvane::try_join!(download("a", 1, false), download("bb", 2, false)) });
    println!("  -> {:?}", out);
}
