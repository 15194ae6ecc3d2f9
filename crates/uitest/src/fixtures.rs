//! Futures and streams with scripted behaviour for tests that run
//! expansions, plus counters and a manual poll driver.
//!
//! Every pending poll wakes its own waker first, so any executor (such as
//! `zorvane_test::__private::block_on`) polls again instead of waiting for
//! an outside event.

use std::cell::RefCell;
use std::collections::VecDeque;
use std::fmt;
use std::future::Future;
use std::pin::Pin;
use std::rc::Rc;
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Arc;
use std::task::{Context, Poll};
use zorvane::future::FusedFuture;
use zorvane::stream::Stream;
use zorvane::task::noop_waker_ref;

/// A shared counter: clones count into the same number. Usable across
/// threads.
#[derive(Clone, Default)]
pub struct Counter(Arc<AtomicUsize>);

impl Counter {
    pub fn new() -> Self {
        Counter::default()
    }

    pub fn get(&self) -> usize {
        self.0.load(Ordering::SeqCst)
    }

    pub fn bump(&self) {
        self.0.fetch_add(1, Ordering::SeqCst);
    }
}

impl fmt::Debug for Counter {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "Counter({})", self.get())
    }
}

/// A shared log of events (such as which future was polled, in order).
#[derive(Clone, Default)]
pub struct Log(Rc<RefCell<Vec<String>>>);

impl Log {
    pub fn new() -> Self {
        Log::default()
    }

    pub fn push(&self, event: impl Into<String>) {
        self.0.borrow_mut().push(event.into());
    }

    /// The events so far.
    pub fn events(&self) -> Vec<String> {
        self.0.borrow().clone()
    }

    /// The events so far, and empties the log.
    pub fn take(&self) -> Vec<String> {
        std::mem::take(&mut *self.0.borrow_mut())
    }
}

impl fmt::Debug for Log {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_list().entries(self.0.borrow().iter()).finish()
    }
}

/// Optional instruments a fixture reports to.
#[derive(Clone, Default)]
struct Probes {
    polls: Option<Counter>,
    drops: Option<Counter>,
    log: Option<(Log, String)>,
}

impl Probes {
    fn on_poll(&self) {
        if let Some(c) = &self.polls {
            c.bump();
        }
        if let Some((log, name)) = &self.log {
            log.push(name.clone());
        }
    }
}

impl Drop for Probes {
    fn drop(&mut self) {
        if let Some(c) = &self.drops {
            c.bump();
        }
    }
}

/// A future that is pending for its first `k` polls and then ready with its
/// value. Polled again after that, it panics: a fault in the code that drives
/// it. It is fused: `is_terminated` is true once it has completed.
pub struct PendingFor<T> {
    remaining: usize,
    value: Option<T>,
    done: bool,
    probes: Probes,
}

/// A future pending for `k` polls, then ready with `value`.
pub fn pending_then<T>(k: usize, value: T) -> PendingFor<T> {
    PendingFor {
        remaining: k,
        value: Some(value),
        done: false,
        probes: Probes::default(),
    }
}

/// A future ready at its first poll with `value`.
pub fn ready_now<T>(value: T) -> PendingFor<T> {
    pending_then(0, value)
}

/// A future pending for `k` polls, then ready with `Ok(value)`.
pub fn ok_after<T, E>(k: usize, value: T) -> PendingFor<Result<T, E>> {
    pending_then(k, Ok(value))
}

/// A future pending for `k` polls, then ready with `Err(error)`.
pub fn err_after<T, E>(k: usize, error: E) -> PendingFor<Result<T, E>> {
    pending_then(k, Err(error))
}

impl<T> PendingFor<T> {
    /// Counts every poll on `counter`.
    pub fn count_polls(mut self, counter: &Counter) -> Self {
        self.probes.polls = Some(counter.clone());
        self
    }

    /// Counts on `counter` when the future is dropped.
    pub fn count_drops(mut self, counter: &Counter) -> Self {
        self.probes.drops = Some(counter.clone());
        self
    }

    /// Pushes `name` to `log` at every poll.
    pub fn log_polls(mut self, log: &Log, name: &str) -> Self {
        self.probes.log = Some((log.clone(), name.to_string()));
        self
    }
}

impl<T> Unpin for PendingFor<T> {}

impl<T> Future for PendingFor<T> {
    type Output = T;

    fn poll(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<T> {
        let this = self.get_mut();
        this.probes.on_poll();
        if this.done {
            panic!("PendingFor polled after it completed");
        }
        if this.remaining > 0 {
            // `never` stays here: it has no value to give.
            this.remaining -= usize::from(this.value.is_some());
            cx.waker().wake_by_ref();
            return Poll::Pending;
        }
        this.done = true;
        Poll::Ready(this.value.take().expect("a value until completion"))
    }
}

impl<T> FusedFuture for PendingFor<T> {
    fn is_terminated(&self) -> bool {
        self.done
    }
}

/// A future that is never ready; it counts and logs its polls like
/// [`PendingFor`].
pub fn never<T>() -> PendingFor<T> {
    PendingFor {
        remaining: usize::MAX,
        value: None,
        done: false,
        probes: Probes::default(),
    }
}

/// One step of a [`ScriptedStream`].
#[derive(Debug, Clone, PartialEq, Eq)]
pub enum Step<T> {
    /// The poll yields this item.
    Item(T),
    /// The poll returns `Pending` (after waking the task).
    Pending,
    /// The poll returns `Ready(None)`.
    End,
}

/// A stream that answers each poll with the next step of its script. When
/// the script runs out it reports its end on every later poll, unless it was
/// made with [`ScriptedStream::panic_after_end`].
pub struct ScriptedStream<T> {
    steps: VecDeque<Step<T>>,
    hint: (usize, Option<usize>),
    ended: bool,
    panic_after_end: bool,
    probes: Probes,
}

/// A stream that yields `items` and then ends.
pub fn items<T>(items: impl IntoIterator<Item = T>) -> ScriptedStream<T> {
    scripted(items.into_iter().map(Step::Item))
}

/// A stream that follows `steps`.
pub fn scripted<T>(steps: impl IntoIterator<Item = Step<T>>) -> ScriptedStream<T> {
    ScriptedStream {
        steps: steps.into_iter().collect(),
        hint: (0, None),
        ended: false,
        panic_after_end: false,
        probes: Probes::default(),
    }
}

impl<T> ScriptedStream<T> {
    /// Reports `hint` from `size_hint`.
    pub fn with_size_hint(mut self, lower: usize, upper: Option<usize>) -> Self {
        self.hint = (lower, upper);
        self
    }

    /// Panics when polled after it has reported its end: for checking that
    /// an ended stream is never polled again.
    pub fn panic_after_end(mut self) -> Self {
        self.panic_after_end = true;
        self
    }

    /// Counts every poll on `counter`.
    pub fn count_polls(mut self, counter: &Counter) -> Self {
        self.probes.polls = Some(counter.clone());
        self
    }

    /// Counts on `counter` when the stream is dropped.
    pub fn count_drops(mut self, counter: &Counter) -> Self {
        self.probes.drops = Some(counter.clone());
        self
    }

    /// Pushes `name` to `log` at every poll.
    pub fn log_polls(mut self, log: &Log, name: &str) -> Self {
        self.probes.log = Some((log.clone(), name.to_string()));
        self
    }
}

impl<T> Unpin for ScriptedStream<T> {}

impl<T> Stream for ScriptedStream<T> {
    type Item = T;

    fn poll_next(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<Option<T>> {
        let this = self.get_mut();
        this.probes.on_poll();
        if this.ended && this.panic_after_end {
            panic!("ScriptedStream polled after it reported its end");
        }
        match this.steps.pop_front().unwrap_or(Step::End) {
            Step::Item(item) => Poll::Ready(Some(item)),
            Step::Pending => {
                cx.waker().wake_by_ref();
                Poll::Pending
            }
            Step::End => {
                this.ended = true;
                Poll::Ready(None)
            }
        }
    }

    fn size_hint(&self) -> (usize, Option<usize>) {
        self.hint
    }
}

/// A stream that yields clones of one item forever.
pub fn repeat<T: Clone>(item: T) -> Repeat<T> {
    Repeat { item }
}

/// See [`repeat`].
#[derive(Debug, Clone)]
pub struct Repeat<T> {
    item: T,
}

impl<T> Unpin for Repeat<T> {}

impl<T: Clone> Stream for Repeat<T> {
    type Item = T;

    fn poll_next(self: Pin<&mut Self>, _cx: &mut Context<'_>) -> Poll<Option<T>> {
        Poll::Ready(Some(self.item.clone()))
    }

    fn size_hint(&self) -> (usize, Option<usize>) {
        (usize::MAX, None)
    }
}

/// Polls futures and streams by hand, one poll at a time, with a waker that
/// does nothing, and counts the results.
#[derive(Debug, Default)]
pub struct Driver {
    /// Polls that returned `Pending`.
    pub pending: usize,
    /// Polls that returned `Ready`.
    pub ready: usize,
}

impl Driver {
    pub fn new() -> Self {
        Driver::default()
    }

    /// Polls `future` once.
    pub fn poll<F: Future + ?Sized>(&mut self, future: Pin<&mut F>) -> Poll<F::Output> {
        let mut cx = Context::from_waker(noop_waker_ref());
        let result = future.poll(&mut cx);
        self.count(result.is_ready());
        result
    }

    /// Polls an `Unpin` future once.
    pub fn poll_unpin<F: Future + Unpin + ?Sized>(&mut self, future: &mut F) -> Poll<F::Output> {
        self.poll(Pin::new(future))
    }

    /// Polls `stream` once.
    pub fn poll_next<S: Stream + ?Sized>(&mut self, stream: Pin<&mut S>) -> Poll<Option<S::Item>> {
        let mut cx = Context::from_waker(noop_waker_ref());
        let result = stream.poll_next(&mut cx);
        self.count(result.is_ready());
        result
    }

    /// Polls an `Unpin` stream once.
    pub fn poll_next_unpin<S: Stream + Unpin + ?Sized>(&mut self, stream: &mut S) -> Poll<Option<S::Item>> {
        self.poll_next(Pin::new(stream))
    }

    /// Polls `future` until it is ready, at most `limit` times; `None` if it
    /// was still pending after that.
    pub fn run_up_to<F: Future + Unpin + ?Sized>(&mut self, future: &mut F, limit: usize) -> Option<F::Output> {
        for _ in 0..limit {
            if let Poll::Ready(out) = self.poll_unpin(future) {
                return Some(out);
            }
        }
        None
    }

    fn count(&mut self, ready: bool) {
        if ready {
            self.ready += 1;
        } else {
            self.pending += 1;
        }
    }
}

/// Runs a future to completion on this thread.
pub use zorvane_test::__private::block_on;
