//! Futures: the [`FusedFuture`] trait that `select!` needs, the helpers of
//! [`FutureExt`] (`fuse`, `boxed`, `now_or_never`, …), and small futures to
//! start from ([`ready`], [`pending`], [`poll_fn`]). [`Future`] is the
//! standard trait, re-exported.

pub use core::future::Future;

mod fuse;
mod maybe_done;
mod poll_fn;
mod ready;

pub use fuse::Fuse;
pub use maybe_done::{maybe_done, MaybeDone};
pub use poll_fn::{poll_fn, PollFn};
pub use ready::{pending, ready, Pending, Ready};

use crate::task::{noop_waker_ref, Context, Poll};
use core::ops::DerefMut;
use core::pin::Pin;

/// A future that knows when it must not be polled again.
pub trait FusedFuture: Future {
    /// True once the future has completed and should no longer be polled.
    fn is_terminated(&self) -> bool;
}

impl<F: FusedFuture + ?Sized + Unpin> FusedFuture for &mut F {
    fn is_terminated(&self) -> bool {
        <F as FusedFuture>::is_terminated(&**self)
    }
}

impl<P> FusedFuture for Pin<P>
where
    P: DerefMut + Unpin,
    P::Target: FusedFuture,
{
    fn is_terminated(&self) -> bool {
        <P::Target as FusedFuture>::is_terminated(&**self)
    }
}

impl<F: FusedFuture + ?Sized + Unpin> FusedFuture for Box<F> {
    fn is_terminated(&self) -> bool {
        <F as FusedFuture>::is_terminated(&**self)
    }
}

/// Helpers available on every future.
pub trait FutureExt: Future {
    /// Polls a future that can move through a plain `&mut`.
    fn poll_unpin(&mut self, cx: &mut Context<'_>) -> Poll<Self::Output>
    where
        Self: Unpin,
    {
        Pin::new(self).poll(cx)
    }

    /// Wraps the future so that it reports termination and is never polled
    /// again once it has completed.
    fn fuse(self) -> Fuse<Self>
    where
        Self: Sized,
    {
        Fuse::new(self)
    }

    /// Polls the future once with a waker that does nothing; `Some` with the
    /// output if it was ready.
    fn now_or_never(self) -> Option<Self::Output>
    where
        Self: Sized,
    {
        let mut cx = Context::from_waker(noop_waker_ref());
        let mut fut = Box::pin(self);
        match fut.as_mut().poll(&mut cx) {
            Poll::Ready(out) => Some(out),
            Poll::Pending => None,
        }
    }

    /// Boxes and pins the future, erasing its type.
    fn boxed_local<'a>(self) -> Pin<Box<dyn Future<Output = Self::Output> + 'a>>
    where
        Self: Sized + 'a,
    {
        Box::pin(self)
    }

    /// Boxes and pins the future, erasing its type; the box can cross threads.
    fn boxed<'a>(self) -> Pin<Box<dyn Future<Output = Self::Output> + Send + 'a>>
    where
        Self: Sized + Send + 'a,
    {
        Box::pin(self)
    }
}

impl<F: Future + ?Sized> FutureExt for F {}
