use super::FusedFuture;
use crate::task::{Context, Poll};
use core::future::Future;
use core::marker::PhantomData;
use core::pin::Pin;

/// A future that is ready at once with a value.
#[derive(Debug, Clone)]
#[must_use = "futures do nothing unless polled"]
pub struct Ready<T>(Option<T>);

/// A future ready at once with `value`.
pub fn ready<T>(value: T) -> Ready<T> {
    Ready(Some(value))
}

impl<T> Unpin for Ready<T> {}

impl<T> Future for Ready<T> {
    type Output = T;

    fn poll(self: Pin<&mut Self>, _cx: &mut Context<'_>) -> Poll<T> {
        Poll::Ready(
            self.get_mut()
                .0
                .take()
                .expect("`Ready` polled after completion"),
        )
    }
}

impl<T> FusedFuture for Ready<T> {
    fn is_terminated(&self) -> bool {
        self.0.is_none()
    }
}

/// A future that never completes.
#[derive(Debug)]
#[must_use = "futures do nothing unless polled"]
pub struct Pending<T>(PhantomData<fn() -> T>);

/// A future that is pending forever.
pub fn pending<T>() -> Pending<T> {
    Pending(PhantomData)
}

impl<T> Unpin for Pending<T> {}

impl<T> Future for Pending<T> {
    type Output = T;

    fn poll(self: Pin<&mut Self>, _cx: &mut Context<'_>) -> Poll<T> {
        Poll::Pending
    }
}

impl<T> FusedFuture for Pending<T> {
    fn is_terminated(&self) -> bool {
        false
    }
}
