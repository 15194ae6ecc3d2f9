//! Streams: asynchronous sequences of items, the [`Stream`] trait and its
//! helpers in [`StreamExt`], and small streams to start from ([`iter`],
//! [`empty`], [`poll_fn`]).

mod map;
mod poll_fn;

pub use map::Map;
pub use poll_fn::{poll_fn, PollFn};

use crate::future::FusedFuture;
use crate::task::{Context, Poll};
use core::future::Future;
use core::ops::DerefMut;
use core::pin::Pin;

/// An asynchronous sequence of items.
pub trait Stream {
    /// The type of the items.
    type Item;

    /// Polls for the next item: `Ready(Some(item))`, `Pending` (the waker of
    /// `cx` will be woken), or `Ready(None)` once the stream has ended.
    fn poll_next(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<Option<Self::Item>>;

    /// Bounds on the number of items still to come: a lower bound and an
    /// optional upper bound.
    fn size_hint(&self) -> (usize, Option<usize>) {
        (0, None)
    }
}

impl<S: Stream + Unpin + ?Sized> Stream for &mut S {
    type Item = S::Item;

    fn poll_next(mut self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<Option<S::Item>> {
        S::poll_next(Pin::new(&mut **self), cx)
    }

    fn size_hint(&self) -> (usize, Option<usize>) {
        (**self).size_hint()
    }
}

impl<P> Stream for Pin<P>
where
    P: DerefMut + Unpin,
    P::Target: Stream,
{
    type Item = <P::Target as Stream>::Item;

    fn poll_next(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<Option<Self::Item>> {
        self.get_mut().as_mut().poll_next(cx)
    }

    fn size_hint(&self) -> (usize, Option<usize>) {
        (**self).size_hint()
    }
}

impl<S: Stream + Unpin + ?Sized> Stream for Box<S> {
    type Item = S::Item;

    fn poll_next(mut self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<Option<S::Item>> {
        Pin::new(&mut **self).poll_next(cx)
    }

    fn size_hint(&self) -> (usize, Option<usize>) {
        (**self).size_hint()
    }
}

/// Helpers available on every stream.
pub trait StreamExt: Stream {
    /// A future for the next item (`None` once the stream has ended).
    fn next(&mut self) -> Next<'_, Self>
    where
        Self: Unpin,
    {
        Next { stream: Some(self) }
    }

    /// A future that drains the stream into a collection.
    fn collect<C: Default + Extend<Self::Item>>(self) -> Collect<Self, C>
    where
        Self: Sized + Unpin,
    {
        Collect {
            stream: self,
            items: Some(C::default()),
        }
    }

    /// A stream of `f` applied to each item. Streams of different item
    /// types mapped to one type, such as an enum, can then be merged by
    /// [`stream_select!`](crate::stream_select):
    ///
    /// ```
    /// use zorvane::stream::{iter, StreamExt};
    ///
    /// #[derive(Debug, PartialEq)]
    /// enum Event {
    ///     Key(char),
    ///     Click(u32),
    /// }
    ///
    /// let keys = iter(vec!['a']).map(Event::Key);
    /// let clicks = iter(vec![7]).map(Event::Click);
    /// let mut events: Vec<Event> = zorvane::block_on(zorvane::stream_select!(keys, clicks).collect());
    /// events.sort_by_key(|e| matches!(e, Event::Click(_)));
    /// assert_eq!(events, [Event::Key('a'), Event::Click(7)]);
    /// ```
    fn map<T, F>(self, f: F) -> Map<Self, F>
    where
        F: FnMut(Self::Item) -> T,
        Self: Sized,
    {
        Map::new(self, f)
    }

    /// Polls a stream that can move through a plain `&mut`.
    fn poll_next_unpin(&mut self, cx: &mut Context<'_>) -> Poll<Option<Self::Item>>
    where
        Self: Unpin,
    {
        Pin::new(self).poll_next(cx)
    }
}

impl<S: Stream + ?Sized> StreamExt for S {}

/// The future of [`StreamExt::next`]; terminated once it has yielded.
#[derive(Debug)]
#[must_use = "futures do nothing unless polled"]
pub struct Next<'a, S: ?Sized> {
    stream: Option<&'a mut S>,
}

impl<S: ?Sized> Unpin for Next<'_, S> {}

impl<S: Stream + Unpin + ?Sized> Future for Next<'_, S> {
    type Output = Option<S::Item>;

    fn poll(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<Self::Output> {
        let this = self.get_mut();
        let stream = this
            .stream
            .as_mut()
            .expect("`Next` polled after completion");
        let out = match Pin::new(&mut **stream).poll_next(cx) {
            Poll::Ready(out) => out,
            Poll::Pending => return Poll::Pending,
        };
        this.stream = None;
        Poll::Ready(out)
    }
}

impl<S: Stream + Unpin + ?Sized> FusedFuture for Next<'_, S> {
    fn is_terminated(&self) -> bool {
        self.stream.is_none()
    }
}

/// The future of [`StreamExt::collect`].
#[derive(Debug)]
#[must_use = "futures do nothing unless polled"]
pub struct Collect<S, C> {
    stream: S,
    items: Option<C>,
}

impl<S: Unpin, C> Unpin for Collect<S, C> {}

impl<S, C> Future for Collect<S, C>
where
    S: Stream + Unpin,
    C: Default + Extend<S::Item>,
{
    type Output = C;

    fn poll(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<C> {
        let this = self.get_mut();
        loop {
            match Pin::new(&mut this.stream).poll_next(cx) {
                Poll::Pending => return Poll::Pending,
                Poll::Ready(Some(item)) => this
                    .items
                    .as_mut()
                    .expect("`Collect` polled after completion")
                    .extend(Some(item)),
                Poll::Ready(None) => {
                    return Poll::Ready(
                        this.items
                            .take()
                            .expect("`Collect` polled after completion"),
                    )
                }
            }
        }
    }
}

impl<S, C> FusedFuture for Collect<S, C>
where
    S: Stream + Unpin,
    C: Default + Extend<S::Item>,
{
    fn is_terminated(&self) -> bool {
        self.items.is_none()
    }
}

/// A stream over the items of an iterator; it is always ready.
#[derive(Debug, Clone)]
#[must_use = "streams do nothing unless polled"]
pub struct Iter<I> {
    iter: I,
}

/// A stream that yields the items of `items` and then ends.
pub fn iter<I: IntoIterator>(items: I) -> Iter<I::IntoIter> {
    Iter {
        iter: items.into_iter(),
    }
}

impl<I> Unpin for Iter<I> {}

impl<I: Iterator> Stream for Iter<I> {
    type Item = I::Item;

    fn poll_next(self: Pin<&mut Self>, _cx: &mut Context<'_>) -> Poll<Option<I::Item>> {
        Poll::Ready(self.get_mut().iter.next())
    }

    fn size_hint(&self) -> (usize, Option<usize>) {
        self.iter.size_hint()
    }
}

/// A stream that has ended from the start.
pub fn empty<T>() -> Iter<core::iter::Empty<T>> {
    iter(core::iter::empty())
}
