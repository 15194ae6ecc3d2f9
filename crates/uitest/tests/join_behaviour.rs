//! `join!` and `try_join!` driven call by call with a no-op waker: output
//! order, who gets polled in each call, and when `try_join!` stops.

use std::cell::RefCell;
use std::future::Future;
use std::pin::Pin;
use std::rc::Rc;

use zorvane::future::{pending, ready};
use zorvane::task::{noop_waker_ref, Context, Poll};
use zorvane::{join, try_join};

type Log = Rc<RefCell<Vec<&'static str>>>;

/// Pending for `pending` polls, then ready with `value`; logs its name on
/// every poll.
struct After<T> {
    name: &'static str,
    pending: u32,
    value: Option<T>,
    log: Log,
}

impl<T> Unpin for After<T> {}

impl<T> Future for After<T> {
    type Output = T;
    fn poll(mut self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<T> {
        self.log.borrow_mut().push(self.name);
        if self.pending > 0 {
            self.pending -= 1;
            cx.waker().wake_by_ref();
            return Poll::Pending;
        }
        Poll::Ready(self.value.take().expect("polled after completion"))
    }
}

fn after<T>(log: &Log, name: &'static str, pending: u32, value: T) -> After<T> {
    After { name, pending, value: Some(value), log: log.clone() }
}

/// Polls `fut` once per call, recording which futures each call polled,
/// until it is ready: the output and the per-call poll logs.
fn drive<F: Future>(log: &Log, fut: F) -> (F::Output, Vec<Vec<&'static str>>) {
    let mut fut = Box::pin(fut);
    let mut cx = Context::from_waker(noop_waker_ref());
    let mut calls = Vec::new();
    for _ in 0..100 {
        let res = fut.as_mut().poll(&mut cx);
        calls.push(log.borrow_mut().drain(..).collect());
        if let Poll::Ready(out) = res {
            return (out, calls);
        }
    }
    panic!("still pending after 100 calls; polls: {:?}", calls);
}

#[test]
fn join_outputs_follow_input_order_and_every_call_polls_every_pending_future() {
    let log = Log::default();
    let (out, calls) = drive(&log, async {
        join!(after(&log, "a", 2, 'a'), after(&log, "b", 0, "b"), after(&log, "c", 1, 3u8))
    });
    assert_eq!(out, ('a', "b", 3u8));
    // A pending `a` does not keep `b` and `c` from being polled in the same
    // call, and a completed future is not polled again through its wrapper.
    assert_eq!(calls, vec![vec!["a", "b", "c"], vec!["a", "c"], vec!["a"]]);
}

#[test]
fn join_edge_shapes() {
    let unit: () = zorvane_test::__private::block_on(async { join!() });
    assert_eq!(unit, ());

    let one = zorvane_test::__private::block_on(async { join!(ready(7),) });
    assert_eq!(one, (7,));

    let eleven = zorvane_test::__private::block_on(async {
        join!(
            ready(0),
            ready(1),
            ready(2),
            async { 3 },
            ready(4),
            ready(5),
            ready(6),
            ready(7),
            ready(8),
            ready(9),
            ready("ten")
        )
    });
    assert_eq!(eleven, (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, "ten"));
}

#[test]
fn join_evaluates_each_expression_once_left_to_right() {
    let order = RefCell::new(Vec::new());
    let make = |n: u32| {
        order.borrow_mut().push(n);
        async move { n * 10 }
    };
    let log = Log::default();
    let (out, calls) = drive(&log, async {
        // The same expression twice is two futures.
        join!(make(1), after(&log, "slow", 3, ()), make(2), make(2))
    });
    assert_eq!(out, (10, (), 20, 20));
    assert_eq!(calls.len(), 4);
    assert_eq!(*order.borrow(), vec![1, 2, 2]);
}

#[test]
fn join_drives_futures_that_are_not_unpin() {
    let out = zorvane_test::__private::block_on(async {
        let shared = std::cell::Cell::new(0);
        join!(
            async {
                shared.set(shared.get() + 1);
                "left"
            },
            async { ready(String::from("right")).await },
            async {
                shared.set(shared.get() + 1);
                shared.get()
            },
        )
    });
    assert_eq!(out, ("left", String::from("right"), 2));
}

#[test]
fn try_join_success_follows_input_order() {
    let log = Log::default();
    let (out, calls) = drive(&log, async {
        try_join!(
            after(&log, "a", 1, Ok::<_, &str>(1)),
            after(&log, "b", 0, Ok("two")),
            after(&log, "c", 2, Ok(3.0)),
        )
    });
    assert_eq!(out, Ok((1, "two", 3.0)));
    assert_eq!(calls, vec![vec!["a", "b", "c"], vec!["a", "c"], vec!["c"]]);
}

#[test]
fn try_join_edge_shapes() {
    let empty: Result<(), ()> = zorvane_test::__private::block_on(async { try_join!() });
    assert_eq!(empty, Ok(()));

    let one = zorvane_test::__private::block_on(async { try_join!(ready(Ok::<_, ()>('x'))) });
    assert_eq!(one, Ok(('x',)));
}

#[test]
fn try_join_returns_an_error_while_another_future_is_pending() {
    let log = Log::default();
    let (out, calls) = drive(&log, async {
        try_join!(pending::<Result<u8, &str>>(), after(&log, "b", 1, Err::<u8, _>("b failed")))
    });
    assert_eq!(out, Err("b failed"));
    assert_eq!(calls, vec![vec!["b"], vec!["b"]]);
}

#[test]
fn try_join_first_error_in_input_order_wins_and_later_futures_wait() {
    struct Case {
        a: (u32, Result<u8, &'static str>),
        b: (u32, Result<u8, &'static str>),
        c: (u32, Result<u8, &'static str>),
        out: Result<(u8, u8, u8), &'static str>,
        calls: Vec<Vec<&'static str>>,
    }
    let cases = [
        // Both ready with an error in the first call: `a` wins; neither `b`
        // nor `c` is polled.
        Case { a: (0, Err("a")), b: (0, Err("b")), c: (0, Ok(3)), out: Err("a"), calls: vec![vec!["a"]] },
        // Both fail in the same later call: still `a`.
        Case {
            a: (1, Err("a")),
            b: (1, Err("b")),
            c: (5, Ok(3)),
            out: Err("a"),
            calls: vec![vec!["a", "b", "c"], vec!["a"]],
        },
        // `b` fails while `a` is pending: the pending `a` does not delay it,
        // and `c` after it is not polled in that call.
        Case {
            a: (5, Ok(1)),
            b: (1, Err("b")),
            c: (3, Err("c")),
            out: Err("b"),
            calls: vec![vec!["a", "b", "c"], vec!["a", "b"]],
        },
        // A success kept in its wrapper is tested again in later calls
        // without polling the finished future.
        Case {
            a: (0, Ok(1)),
            b: (2, Err("b")),
            c: (0, Ok(3)),
            out: Err("b"),
            calls: vec![vec!["a", "b", "c"], vec!["b"], vec!["b"]],
        },
    ];
    for case in cases {
        let log = Log::default();
        let (out, calls) = drive(&log, async {
            try_join!(
                after(&log, "a", case.a.0, case.a.1),
                after(&log, "b", case.b.0, case.b.1),
                after(&log, "c", case.c.0, case.c.1),
            )
        });
        assert_eq!(out, case.out);
        assert_eq!(calls, case.calls, "expected {:?}", case.out);
    }
}

#[test]
fn try_join_passes_the_error_value_through_unchanged() {
    #[derive(Debug, PartialEq)]
    struct Custom(Vec<u8>);
    let out = zorvane_test::__private::block_on(async {
        try_join!(async { Ok::<u8, Custom>(1) }, async { Err::<(), _>(Custom(vec![1, 2])) })
    });
    assert_eq!(out, Err(Custom(vec![1, 2])));
}

// The expansions name `Ok`, `Err` and `Pin` through the support crate, so a
// user's own items of those names change nothing.
mod shadowed_names {
    #[allow(dead_code)]
    enum Shadow {
        Ok,
        Err,
    }
    #[allow(unused_imports)]
    use Shadow::{Err, Ok};
    #[allow(dead_code)]
    struct Pin;

    #[test]
    fn try_join_ignores_a_users_ok_and_err() {
        let out = zorvane_test::__private::block_on(async {
            zorvane::try_join!(
                zorvane::future::ready(core::result::Result::<u8, ()>::Ok(1)),
                zorvane::future::ready(core::result::Result::<u8, ()>::Ok(2)),
            )
        });
        assert_eq!(out, core::result::Result::Ok((1, 2)));
        assert_eq!(zorvane_test::__private::block_on(async { zorvane::join!(async { 5 }) }), (5,));
    }
}

#[test]
fn user_names_like_the_generated_ones_stay_the_users() {
    let _fut0 = ready(5);
    let _fut1 = ready("five");
    let __all_done = false;
    let out = zorvane_test::__private::block_on(async {
        join!(ready(1), _fut0, async { __all_done }, _fut1)
    });
    assert_eq!(out, (1, 5, false, "five"));
}
