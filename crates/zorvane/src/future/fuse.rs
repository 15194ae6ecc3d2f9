use super::FusedFuture;
use crate::task::{Context, Poll};
use core::future::Future;
use core::pin::Pin;

/// A future that drops its inner future once it has completed, and from then
/// on reports itself terminated and stays pending if polled again.
#[derive(Debug)]
#[must_use = "futures do nothing unless polled"]
pub struct Fuse<F> {
    inner: Option<F>,
}

impl<F> Fuse<F> {
    pub(crate) fn new(inner: F) -> Self {
        Fuse { inner: Some(inner) }
    }

    /// A fuse that is terminated from the start.
    pub fn terminated() -> Self {
        Fuse { inner: None }
    }
}

impl<F: Unpin> Unpin for Fuse<F> {}

impl<F: Future> Future for Fuse<F> {
    type Output = F::Output;

    fn poll(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<F::Output> {
        // SAFETY: `inner` is structurally pinned: it is only ever polled in
        // place, and only dropped in place (`set(None)` below).
        let this = unsafe { self.get_unchecked_mut() };
        let out = match this.inner.as_mut() {
            None => return Poll::Pending,
            Some(inner) => match unsafe { Pin::new_unchecked(inner) }.poll(cx) {
                Poll::Pending => return Poll::Pending,
                Poll::Ready(out) => out,
            },
        };
        this.inner = None;
        Poll::Ready(out)
    }
}

impl<F: Future> FusedFuture for Fuse<F> {
    fn is_terminated(&self) -> bool {
        self.inner.is_none()
    }
}
