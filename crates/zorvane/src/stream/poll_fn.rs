use super::Stream;
use crate::task::{Context, Poll};
use core::fmt;
use core::pin::Pin;

/// The stream of [`poll_fn`].
#[must_use = "streams do nothing unless polled"]
pub struct PollFn<F> {
    f: F,
}

/// A stream whose every poll calls `f`: `Ready(Some(item))` yields an item,
/// `Pending` waits for the waker of the context, and `Ready(None)` ends the
/// stream.
///
/// It adapts a stream of another crate, whose `Stream` trait is not this
/// crate's, in one line, so that [`stream_select!`](crate::stream_select)
/// takes it:
///
/// ```
/// use zorvane::stream::{self, StreamExt};
///
/// // Stands for another crate, with a stream trait of its own.
/// mod other {
///     use std::pin::Pin;
///     use std::task::{Context, Poll};
///
///     pub trait Stream {
///         type Item;
///         fn poll_next(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<Option<Self::Item>>;
///     }
///
///     pub struct Countdown(pub u32);
///
///     impl Stream for Countdown {
///         type Item = u32;
///         fn poll_next(mut self: Pin<&mut Self>, _cx: &mut Context<'_>) -> Poll<Option<u32>> {
///             if self.0 == 0 {
///                 return Poll::Ready(None);
///             }
///             self.0 -= 1;
///             Poll::Ready(Some(self.0))
///         }
///     }
/// }
///
/// use other::Stream as _;
///
/// // Pinned in a box, so that a stream that is not `Unpin` works alike.
/// let mut countdown = Box::pin(other::Countdown(3));
/// let adapted = stream::poll_fn(move |cx| countdown.as_mut().poll_next(cx));
/// let merged = zorvane::stream_select!(adapted, stream::iter(vec![7]));
/// let mut items: Vec<u32> = zorvane::block_on(merged.collect());
/// items.sort();
/// assert_eq!(items, [0, 1, 2, 7]);
/// ```
pub fn poll_fn<T, F>(f: F) -> PollFn<F>
where
    F: FnMut(&mut Context<'_>) -> Poll<Option<T>>,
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

impl<T, F> Stream for PollFn<F>
where
    F: FnMut(&mut Context<'_>) -> Poll<Option<T>>,
{
    type Item = T;

    fn poll_next(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<Option<T>> {
        (self.get_mut().f)(cx)
    }
}
