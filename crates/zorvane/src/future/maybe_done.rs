use super::FusedFuture;
use crate::task::{Context, Poll};
use core::future::Future;
use core::mem;
use core::pin::Pin;

/// A future that runs its inner future to completion and keeps the output
/// until it is taken.
///
/// Polling it reports `Ready(())` once the inner future has completed, and
/// again on every later poll, until the output is taken out with
/// [`MaybeDone::take_output`].
#[derive(Debug)]
#[must_use = "futures do nothing unless polled"]
pub enum MaybeDone<Fut: Future> {
    /// The inner future has not completed yet.
    Future(Fut),
    /// The inner future has completed; its output is kept here.
    Done(Fut::Output),
    /// The output has been taken.
    Gone,
}

/// Wraps `future` so that its output is kept once it has completed.
pub fn maybe_done<Fut: Future>(future: Fut) -> MaybeDone<Fut> {
    MaybeDone::Future(future)
}

// The output is never pinned, only the inner future.
impl<Fut: Future + Unpin> Unpin for MaybeDone<Fut> {}

impl<Fut: Future> MaybeDone<Fut> {
    /// A mutable reference to the kept output, if the inner future has
    /// completed and the output has not been taken.
    pub fn output_mut(self: Pin<&mut Self>) -> Option<&mut Fut::Output> {
        // SAFETY: the output is not structurally pinned; nothing is moved.
        match unsafe { self.get_unchecked_mut() } {
            MaybeDone::Done(out) => Some(out),
            _ => None,
        }
    }

    /// Takes the kept output out, if there is one; the wrapper is then
    /// `Gone`. Before completion this returns `None` and changes nothing.
    pub fn take_output(self: Pin<&mut Self>) -> Option<Fut::Output> {
        if !matches!(&*self, MaybeDone::Done(_)) {
            return None;
        }
        // SAFETY: the variant is `Done`, so no pinned future is moved out or
        // dropped by replacing it; the output itself is not pinned.
        let this = unsafe { self.get_unchecked_mut() };
        match mem::replace(this, MaybeDone::Gone) {
            MaybeDone::Done(out) => Some(out),
            _ => unreachable!(),
        }
    }
}

impl<Fut: Future> Future for MaybeDone<Fut> {
    type Output = ();

    fn poll(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<()> {
        // SAFETY: the inner future is polled in place and dropped in place
        // (by `set`-like assignment of the whole enum), never moved.
        let this = unsafe { self.get_unchecked_mut() };
        let out = match this {
            MaybeDone::Future(fut) => match unsafe { Pin::new_unchecked(fut) }.poll(cx) {
                Poll::Ready(out) => out,
                Poll::Pending => return Poll::Pending,
            },
            MaybeDone::Done(_) => return Poll::Ready(()),
            MaybeDone::Gone => panic!("`MaybeDone` polled after its output was taken"),
        };
        *this = MaybeDone::Done(out);
        Poll::Ready(())
    }
}

impl<Fut: Future> FusedFuture for MaybeDone<Fut> {
    fn is_terminated(&self) -> bool {
        !matches!(self, MaybeDone::Future(_))
    }
}
