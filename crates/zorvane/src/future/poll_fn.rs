use crate::task::{Context, Poll};
use core::fmt;
use core::future::Future;
use core::pin::Pin;

/// A future that calls a function with the context on every poll.
#[must_use = "futures do nothing unless polled"]
pub struct PollFn<F> {
    f: F,
}

/// A future whose every poll calls `f`; it completes with `f`'s first
/// `Ready` value.
pub fn poll_fn<T, F>(f: F) -> PollFn<F>
where
    F: FnMut(&mut Context<'_>) -> Poll<T>,
{
    PollFn { f }
}

// The function is never pinned: it is only called through `&mut`.
impl<F> Unpin for PollFn<F> {}

impl<F> fmt::Debug for PollFn<F> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_struct("PollFn").finish()
    }
}

impl<T, F> Future for PollFn<F>
where
    F: FnMut(&mut Context<'_>) -> Poll<T>,
{
    type Output = T;

    fn poll(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<T> {
        (self.get_mut().f)(cx)
    }
}
