//! `select!` and `select_biased!` run for real: which case wins, `default`
//! and `complete`, the exhausted panic, and what happens to the futures.

use std::cell::Cell;
use std::panic::{catch_unwind, AssertUnwindSafe};
use std::pin::Pin;
use std::rc::Rc;

use zorvane::future::{pending, ready, Fuse, FusedFuture, Future, FutureExt};
use zorvane::task::{Context, Poll};
use zorvane::{select, select_biased};
use zorvane_test::__private::block_on;

/// Pending for `left` polls (asking to be polled again each time), then
/// ready with `value`. Counts its polls and notes when it is dropped.
struct Steps<T> {
    left: u32,
    value: Option<T>,
    polls: Rc<Cell<u32>>,
    dropped: Rc<Cell<bool>>,
}

impl<T> Steps<T> {
    fn new(left: u32, value: T) -> Self {
        Steps { left, value: Some(value), polls: Rc::default(), dropped: Rc::default() }
    }
}

impl<T> Unpin for Steps<T> {}

impl<T> Future for Steps<T> {
    type Output = T;
    fn poll(mut self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<T> {
        self.polls.set(self.polls.get() + 1);
        if self.left > 0 {
            self.left -= 1;
            cx.waker().wake_by_ref();
            return Poll::Pending;
        }
        Poll::Ready(self.value.take().expect("polled after completion"))
    }
}

impl<T> FusedFuture for Steps<T> {
    fn is_terminated(&self) -> bool {
        self.value.is_none()
    }
}

impl<T> Drop for Steps<T> {
    fn drop(&mut self) {
        self.dropped.set(true);
    }
}

fn panic_text(payload: Box<dyn std::any::Any + Send>) -> String {
    match payload.downcast::<&'static str>() {
        Ok(s) => s.to_string(),
        Err(p) => *p.downcast::<String>().expect("a text payload"),
    }
}

const EXHAUSTED: &str = "all futures in select! were completed, but no `complete =>` handler was provided";

#[test]
fn select_biased_always_takes_the_first_ready_case() {
    for _ in 0..200 {
        let got = block_on(async {
            select_biased! {
                a = ready("first") => a,
                b = ready("second") => b,
            }
        });
        assert_eq!(got, "first");
    }
}

#[test]
fn select_takes_each_of_two_ready_cases_over_runs() {
    let (mut first, mut second) = (0, 0);
    for _ in 0..200 {
        let got = block_on(async {
            select! {
                a = ready(1) => a,
                b = ready(2) => b,
            }
        });
        match got {
            1 => first += 1,
            2 => second += 1,
            other => panic!("unexpected {}", other),
        }
    }
    assert!(first > 0 && second > 0, "first {} second {}", first, second);
}

#[test]
fn waits_for_the_case_that_completes_and_binds_its_output() {
    let mut slow = Steps::new(3, (4, 'x'));
    let polls = slow.polls.clone();
    let got = block_on(async {
        select! {
            (n, c) = slow => format!("{}{}", n, c),
            never = pending::<String>() => never,
        }
    });
    assert_eq!(got, "4x");
    assert_eq!(polls.get(), 4);
}

#[test]
fn default_runs_only_when_every_future_is_pending() {
    // The expansion with `default` polls once and never suspends, so a
    // single poll of the surrounding block has the value.
    let all_pending = async {
        select! {
            a = pending::<u8>() => a,
            b = Steps::new(1, 2u8) => b,
            default => 0,
        }
    };
    assert_eq!(all_pending.now_or_never(), Some(0));

    for _ in 0..50 {
        let one_ready = async {
            select! {
                a = pending::<u8>() => a,
                b = ready(7u8) => b,
                default => 0,
            }
        };
        assert_eq!(one_ready.now_or_never(), Some(7));
        let biased = async {
            select_biased! {
                default => 0,
                a = pending::<u8>() => a,
                b = ready(9u8) => b,
            }
        };
        assert_eq!(biased.now_or_never(), Some(9));
    }
}

#[test]
fn a_loop_over_path_futures_ends_in_complete() {
    let got = block_on(async {
        let mut a = ready(1);
        let mut b = Steps::new(2, 10);
        let mut c = Fuse::<zorvane::future::Ready<i32>>::terminated();
        let (mut sum, mut rounds) = (0, 0);
        loop {
            rounds += 1;
            select! {
                x = a => sum += x,
                y = b => sum += y,
                z = c => sum += z,
                complete => break,
            }
        }
        (sum, rounds)
    });
    assert_eq!(got, (11, 3));
}

#[test]
fn no_pending_future_gives_complete_or_the_exhausted_panic() {
    assert_eq!(block_on(async { select! { complete => 7 } }), 7);
    // `default` does not apply when nothing is pending.
    assert_eq!(block_on(async { select_biased! { default => 1, complete => 2 } }), 2);
    let mut done = Fuse::<zorvane::future::Ready<i32>>::terminated();
    let r = block_on(async { select! { x = done => x, default => 1, complete => 3 } });
    assert_eq!(r, 3);

    let err = catch_unwind(AssertUnwindSafe(|| {
        let mut done = Fuse::<zorvane::future::Ready<i32>>::terminated();
        block_on(async { select! { x = done => x, default => 0 } })
    }))
    .expect_err("every future terminated and no complete case");
    assert_eq!(panic_text(err), EXHAUSTED);
}

#[test]
fn a_future_given_by_path_keeps_its_progress() {
    let mut slow = Steps::new(3, "slow");
    let polls = slow.polls.clone();
    let first = block_on(async {
        select_biased! {
            s = slow => s,
            f = ready("fast") => f,
        }
    });
    assert_eq!((first, polls.get()), ("fast", 1));
    // The same future, borrowed again: two more pending polls, then ready.
    let second = block_on(async { select! { s = slow => s } });
    assert_eq!((second, polls.get()), ("slow", 4));
    assert!(slow.is_terminated() && !slow.dropped.get());
}

#[test]
fn a_moved_future_is_dropped_before_the_handler_runs() {
    let loser = Steps::new(5, 0);
    let dropped = loser.dropped.clone();
    let seen = block_on(async {
        select_biased! {
            v = ready(1) => (v, dropped.get()),
            // Not a plain path, so the expansion moves it into its own local.
            w = { loser } => (w, false),
        }
    });
    assert_eq!(seen, (1, true));
}

#[test]
fn the_expansion_is_an_expression() {
    let n = block_on(async { 2 * select_biased! { a = ready(3) => a, b = ready(4) => b } + 1 });
    assert_eq!(n, 7);
}

#[test]
fn patterns_destructure_the_output() {
    let got = block_on(async {
        select_biased! {
            | Ok(v) | Err(v) = ready(Err::<u8, u8>(3)) => v,
            (a, [b, ..]) = ready((1u8, [2u8, 3])) => a + b,
        }
    });
    assert_eq!(got, 3);
}

#[test]
fn handlers_see_the_names_the_expansion_introduces() {
    // Invoked directly, so that the expansion's call site is this code.
    use zorvane as __zorvane_crate;
    let got = block_on(async {
        zorvane::__private::select_internal! {
            v = ready(5u8) => matches!(__select_result, __PrivResult::_0(5)) && v == 5,
        }
    });
    assert!(got);
}
