//! The support items on their own: the wrapper, fuse, poll function,
//! shuffle and stream plumbing that every expansion leans on.

use std::cell::Cell;
use std::marker::PhantomPinned;
use std::pin::Pin;
use std::rc::Rc;
use std::task::{Context, Poll};
use zorvane::future::{self, maybe_done, Future, FusedFuture, FutureExt, MaybeDone};
use zorvane::stream::{self, Stream, StreamExt};
use zorvane::task::noop_waker_ref;

/// Pending for `left` polls, then ready with `value`; counts its polls and
/// panics if polled after completing.
struct Steps {
    left: usize,
    value: Option<&'static str>,
    polls: Rc<Cell<usize>>,
}

impl Future for Steps {
    type Output = &'static str;
    fn poll(mut self: Pin<&mut Self>, _cx: &mut Context<'_>) -> Poll<&'static str> {
        self.polls.set(self.polls.get() + 1);
        if self.left > 0 {
            self.left -= 1;
            return Poll::Pending;
        }
        Poll::Ready(self.value.take().expect("polled after completion"))
    }
}

fn steps(left: usize, value: &'static str) -> (Steps, Rc<Cell<usize>>) {
    let polls = Rc::new(Cell::new(0));
    (Steps { left, value: Some(value), polls: polls.clone() }, polls)
}

fn cx() -> Context<'static> {
    Context::from_waker(noop_waker_ref())
}

#[test]
fn maybe_done_keeps_the_output_and_reports_ready_until_taken() {
    let (fut, polls) = steps(1, "out");
    let mut wrapper = maybe_done(fut);
    let mut wrapper = Pin::new(&mut wrapper);
    let mut cx = cx();

    assert!(wrapper.as_mut().poll(&mut cx).is_pending());
    assert!(!wrapper.is_terminated());
    assert_eq!(wrapper.as_mut().take_output(), None, "nothing to take before completion");
    assert_eq!(wrapper.as_mut().output_mut(), None);

    // Completion, then ready again on every later poll without touching the
    // inner future, which would panic.
    for _ in 0..3 {
        assert!(wrapper.as_mut().poll(&mut cx).is_ready());
    }
    assert_eq!(polls.get(), 2);
    assert!(wrapper.is_terminated());

    *wrapper.as_mut().output_mut().unwrap() = "changed";
    assert_eq!(wrapper.as_mut().take_output(), Some("changed"));
    assert_eq!(wrapper.as_mut().take_output(), None, "taken exactly once");
    assert!(matches!(*wrapper, MaybeDone::Gone));
    assert!(wrapper.is_terminated());
}

#[test]
#[should_panic(expected = "polled after its output was taken")]
fn maybe_done_polled_after_take_panics_instead_of_inventing_a_value() {
    let mut wrapper = maybe_done(future::ready(1));
    let mut wrapper = Pin::new(&mut wrapper);
    let mut cx = cx();
    let _ = wrapper.as_mut().poll(&mut cx);
    let _ = wrapper.as_mut().take_output();
    let _ = wrapper.as_mut().poll(&mut cx);
}

#[test]
fn maybe_done_keeps_a_pinned_future_in_place() {
    // An `async` block is not `Unpin`; the wrapper must still drive it.
    let mut wrapper = maybe_done(async { future::ready(5).await + 1 });
    let mut wrapper = unsafe { Pin::new_unchecked(&mut wrapper) };
    assert!(wrapper.as_mut().poll(&mut cx()).is_ready());
    assert_eq!(wrapper.as_mut().take_output(), Some(6));
}

#[test]
fn fuse_terminates_and_never_polls_its_future_again() {
    let (fut, polls) = steps(0, "v");
    let mut fused = fut.fuse();
    let mut cx = cx();
    assert!(!fused.is_terminated());
    assert_eq!(fused.poll_unpin(&mut cx), Poll::Ready("v"));
    assert!(fused.is_terminated());
    assert_eq!(fused.poll_unpin(&mut cx), Poll::Pending);
    assert_eq!(polls.get(), 1);

    // Termination is visible through the references that expansions hold.
    assert!(FusedFuture::is_terminated(&&mut fused));
    assert!(FusedFuture::is_terminated(&Pin::new(&mut fused)));
    assert!(FusedFuture::is_terminated(&Pin::new(&mut &mut fused)));
    assert!(future::Fuse::<future::Ready<u8>>::terminated().is_terminated());
}

#[test]
fn ready_and_pending_are_fused() {
    let mut r = future::ready(3);
    assert!(!r.is_terminated());
    assert_eq!(r.poll_unpin(&mut cx()), Poll::Ready(3));
    assert!(r.is_terminated());
    let mut p = future::pending::<u8>();
    assert_eq!(p.poll_unpin(&mut cx()), Poll::Pending);
    assert!(!p.is_terminated());
}

#[test]
fn poll_fn_calls_its_function_on_every_poll() {
    let mut calls = 0;
    let mut fut = future::poll_fn(|_cx| {
        calls += 1;
        if calls == 3 {
            Poll::Ready(calls * 10)
        } else {
            Poll::Pending
        }
    });
    let mut cx = cx();
    assert!(fut.poll_unpin(&mut cx).is_pending());
    assert!(fut.poll_unpin(&mut cx).is_pending());
    assert_eq!(fut.poll_unpin(&mut cx), Poll::Ready(30));
}

#[test]
fn now_or_never_polls_exactly_once() {
    assert_eq!(future::ready(1).now_or_never(), Some(1));
    let (fut, polls) = steps(1, "late");
    assert_eq!(fut.now_or_never(), None);
    assert_eq!(polls.get(), 1);
}

#[test]
fn shuffle_permutes_and_reaches_every_order() {
    use std::collections::BTreeSet;

    let mut empty: [u8; 0] = [];
    zorvane::async_await::shuffle(&mut empty);
    let mut one = [7];
    zorvane::async_await::shuffle(&mut one);
    assert_eq!(one, [7]);

    let mut seen = BTreeSet::new();
    for _ in 0..600 {
        let mut arr = [0, 1, 2];
        zorvane::async_await::shuffle(&mut arr);
        let mut sorted = arr;
        sorted.sort_unstable();
        assert_eq!(sorted, [0, 1, 2], "a permutation, nothing lost or doubled");
        seen.insert(arr);
    }
    assert_eq!(seen.len(), 6, "every order of three shows up: {:?}", seen);

    // Threads draw independent orders (each has its own generator).
    let firsts: BTreeSet<u32> = (0..16)
        .map(|_| {
            std::thread::spawn(|| {
                let mut arr = [0u32, 1, 2, 3, 4, 5, 6, 7];
                zorvane::async_await::shuffle(&mut arr);
                arr[0]
            })
        })
        .map(|t| t.join().unwrap())
        .collect();
    assert!(firsts.len() > 1, "every thread shuffled alike: {:?}", firsts);
}

/// Yields 1, is pending once, yields 2, then ends; reports a fixed hint.
struct Script {
    steps: Vec<Poll<Option<u8>>>,
}

impl Unpin for Script {}

impl Stream for Script {
    type Item = u8;
    fn poll_next(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<Option<u8>> {
        let this = self.get_mut();
        if this.steps.is_empty() {
            return Poll::Ready(None);
        }
        let step = this.steps.remove(0);
        if step.is_pending() {
            cx.waker().wake_by_ref();
        }
        step
    }
    fn size_hint(&self) -> (usize, Option<usize>) {
        (1, Some(2))
    }
}

fn script() -> Script {
    Script { steps: vec![Poll::Ready(Some(1)), Poll::Pending, Poll::Ready(Some(2))] }
}

/// A stream that keeps the trait's default `size_hint`.
struct NoHint;

impl Stream for NoHint {
    type Item = ();
    fn poll_next(self: Pin<&mut Self>, _cx: &mut Context<'_>) -> Poll<Option<()>> {
        Poll::Ready(None)
    }
}

#[test]
fn a_mutable_reference_is_the_same_stream() {
    let mut s = script();
    let mut cx = cx();
    {
        let mut by_ref = &mut s;
        assert_eq!(Stream::size_hint(&by_ref), (1, Some(2)));
        assert_eq!(Pin::new(&mut by_ref).poll_next(&mut cx), Poll::Ready(Some(1)));
        assert_eq!(Pin::new(&mut by_ref).poll_next(&mut cx), Poll::Pending);
    }
    // Progress made through the reference stays with the stream.
    assert_eq!(s.poll_next_unpin(&mut cx), Poll::Ready(Some(2)));
    assert_eq!(s.poll_next_unpin(&mut cx), Poll::Ready(None));
    assert_eq!(NoHint.size_hint(), (0, None));
    assert_eq!(Stream::size_hint(&&mut NoHint), (0, None));
}

#[test]
fn next_and_collect_drive_a_stream() {
    let out = zorvane::block_on(async {
        let mut s = script();
        let first = s.next().await;
        let rest: Vec<u8> = s.collect().await;
        (first, rest)
    });
    assert_eq!(out, (Some(1), vec![2]));

    let mut s = stream::iter(vec![4, 5]);
    assert_eq!(s.size_hint(), (2, Some(2)));
    let mut next = s.next();
    assert!(!next.is_terminated());
    assert_eq!(next.poll_unpin(&mut cx()), Poll::Ready(Some(4)));
    assert!(next.is_terminated());
    assert_eq!(stream::empty::<u8>().size_hint(), (0, Some(0)));
}

#[test]
fn map_and_poll_fn_pass_pending_and_the_end_through() {
    let mut cx = cx();
    let mut mapped = script().map(|n| n * 10);
    assert_eq!(mapped.size_hint(), (1, Some(2)));
    assert_eq!(mapped.poll_next_unpin(&mut cx), Poll::Ready(Some(10)));
    assert_eq!(mapped.poll_next_unpin(&mut cx), Poll::Pending);
    assert_eq!(mapped.poll_next_unpin(&mut cx), Poll::Ready(Some(20)));
    assert_eq!(mapped.poll_next_unpin(&mut cx), Poll::Ready(None));

    let mut polls = 0;
    let mut from_fn = stream::poll_fn(move |_cx| {
        polls += 1;
        match polls {
            1 => Poll::Pending,
            2 => Poll::Ready(Some(polls)),
            _ => Poll::Ready(None),
        }
    });
    assert_eq!(from_fn.size_hint(), (0, None));
    assert_eq!(from_fn.poll_next_unpin(&mut cx), Poll::Pending);
    assert_eq!(from_fn.poll_next_unpin(&mut cx), Poll::Ready(Some(2)));
    assert_eq!(from_fn.poll_next_unpin(&mut cx), Poll::Ready(None));

    // A stream that must stay in place is mapped where it is pinned.
    let pinned = Box::pin(Pinned { inner: script(), _pin: PhantomPinned }.map(|n| n + 1));
    assert_eq!(zorvane::block_on(pinned.collect::<Vec<u8>>()), [2, 3]);
}

/// Forwards a stream, and is not `Unpin`.
struct Pinned<S> {
    inner: S,
    _pin: PhantomPinned,
}

impl<S: Stream + Unpin> Stream for Pinned<S> {
    type Item = S::Item;
    fn poll_next(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<Option<S::Item>> {
        // SAFETY: only the `Unpin` inner stream is reached; nothing moves.
        unsafe { self.get_unchecked_mut() }.inner.poll_next_unpin(cx)
    }
}

#[test]
fn the_noop_waker_is_shared_and_inert() {
    let a = noop_waker_ref();
    let b = std::thread::spawn(|| noop_waker_ref() as *const _ as usize).join().unwrap();
    assert_eq!(a as *const _ as usize, b, "one waker for the whole process");
    a.wake_by_ref();
    let owned = a.clone();
    owned.wake();
}
