//! Running a future to completion on the current thread.
//!
//! The futures that the macros build are plain [`std::future::Future`]s:
//! any executor runs them. [`block_on`] is the small one this crate brings,
//! for programs, examples and tests that need nothing more.

use std::future::Future;
use std::sync::atomic::{AtomicBool, Ordering};
use std::sync::Arc;
use std::task::{Context, Poll, Wake, Waker};
use std::thread::{self, Thread};

struct ThreadWaker {
    thread: Thread,
    // Set by a wake, cleared before each poll: a wake that arrives while the
    // future is being polled is not lost.
    woken: AtomicBool,
}

impl Wake for ThreadWaker {
    fn wake(self: Arc<Self>) {
        self.wake_by_ref();
    }

    fn wake_by_ref(self: &Arc<Self>) {
        self.woken.store(true, Ordering::Release);
        self.thread.unpark();
    }
}

/// Runs `future` to completion on the current thread and returns its output.
///
/// The thread sleeps while the future is pending and is woken through the
/// future's waker, from any thread. Nothing else runs meanwhile: there is no
/// task queue, no timer and no I/O reactor, so a future that waits for one of
/// those needs the executor that drives it.
///
/// ```
/// let (a, b) = zorvane::executor::block_on(async {
///     zorvane::join!(async { 1 }, async { "two" })
/// });
/// assert_eq!((a, b), (1, "two"));
/// ```
///
/// A future woken from another thread:
///
/// ```
/// use std::sync::mpsc;
/// use std::thread;
/// use std::time::Duration;
/// use zorvane::future::poll_fn;
/// use zorvane::task::Poll;
///
/// let (tx, rx) = mpsc::channel();
/// let got = zorvane::block_on(poll_fn(|cx| match rx.try_recv() {
///     Ok(v) => Poll::Ready(v),
///     Err(_) => {
///         let (waker, tx) = (cx.waker().clone(), tx.clone());
///         thread::spawn(move || {
///             thread::sleep(Duration::from_millis(5));
///             let _ = tx.send(7);
///             waker.wake();
///         });
///         Poll::Pending
///     }
/// }));
/// assert_eq!(got, 7);
/// ```
///
/// # Panics
///
/// Only when `future` panics; the panic then goes on from here.
pub fn block_on<F: Future>(future: F) -> F::Output {
    let mut future = Box::pin(future);
    let state = Arc::new(ThreadWaker {
        thread: thread::current(),
        woken: AtomicBool::new(false),
    });
    let waker = Waker::from(state.clone());
    let mut cx = Context::from_waker(&waker);
    loop {
        state.woken.store(false, Ordering::Release);
        if let Poll::Ready(out) = future.as_mut().poll(&mut cx) {
            return out;
        }
        // `park` may return spuriously; only a real wake ends the wait.
        while !state.woken.load(Ordering::Acquire) {
            thread::park();
        }
    }
}

#[cfg(test)]
mod tests {
    use super::block_on;
    use std::future::Future;
    use std::pin::Pin;
    use std::sync::{Arc, Mutex};
    use std::task::{Context, Poll, Waker};
    use std::thread;
    use std::time::Duration;

    /// Pending until another thread sets the value and wakes the task.
    struct Remote {
        slot: Arc<Mutex<(Option<u32>, Option<Waker>)>>,
    }

    impl Future for Remote {
        type Output = u32;
        fn poll(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<u32> {
            let mut slot = self.slot.lock().unwrap();
            match slot.0.take() {
                Some(v) => Poll::Ready(v),
                None => {
                    slot.1 = Some(cx.waker().clone());
                    Poll::Pending
                }
            }
        }
    }

    #[test]
    fn wakes_from_another_thread() {
        let slot = Arc::new(Mutex::new((None, None::<Waker>)));
        let remote = slot.clone();
        let setter = thread::spawn(move || {
            thread::sleep(Duration::from_millis(20));
            let mut s = remote.lock().unwrap();
            s.0 = Some(7);
            if let Some(w) = s.1.take() {
                w.wake();
            }
        });
        assert_eq!(block_on(Remote { slot }), 7);
        setter.join().unwrap();
    }

    /// Wakes itself while being polled, then is pending, twice over.
    struct SelfWaking {
        polls: u32,
    }

    impl Future for SelfWaking {
        type Output = u32;
        fn poll(mut self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<u32> {
            self.polls += 1;
            if self.polls < 3 {
                cx.waker().wake_by_ref();
                Poll::Pending
            } else {
                Poll::Ready(self.polls)
            }
        }
    }

    #[test]
    fn a_wake_during_the_poll_is_not_lost() {
        assert_eq!(block_on(SelfWaking { polls: 0 }), 3);
    }
}
