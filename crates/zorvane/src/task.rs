//! Task context, poll results and wakers.

pub use core::task::{Context, Poll, RawWaker, RawWakerVTable, Waker};

use core::ptr;
use core::sync::atomic::{AtomicPtr, Ordering};

const NOOP_VTABLE: RawWakerVTable = RawWakerVTable::new(noop_clone, noop, noop, noop);

fn noop_raw() -> RawWaker {
    RawWaker::new(ptr::null(), &NOOP_VTABLE)
}

unsafe fn noop_clone(_data: *const ()) -> RawWaker {
    noop_raw()
}

unsafe fn noop(_data: *const ()) {}

/// A waker that does nothing when woken.
pub fn noop_waker() -> Waker {
    // SAFETY: every vtable entry ignores the data pointer, so the contract
    // of `RawWaker` holds trivially.
    unsafe { Waker::from_raw(noop_raw()) }
}

/// A `'static` reference to a waker that does nothing when woken.
///
/// ```
/// use zorvane::task::{noop_waker_ref, Context};
/// let cx = Context::from_waker(noop_waker_ref());
/// cx.waker().wake_by_ref();
/// ```
pub fn noop_waker_ref() -> &'static Waker {
    // `Waker::from_raw` cannot build a `static` on the oldest supported
    // compiler, so the one shared waker is made on first use and kept for the
    // life of the process. It never changes after it is published.
    static SHARED: AtomicPtr<Waker> = AtomicPtr::new(ptr::null_mut());
    let mut current = SHARED.load(Ordering::Acquire);
    if current.is_null() {
        let fresh = Box::into_raw(Box::new(noop_waker()));
        current = match SHARED.compare_exchange(
            ptr::null_mut(),
            fresh,
            Ordering::AcqRel,
            Ordering::Acquire,
        ) {
            Ok(_) => fresh,
            Err(winner) => {
                // SAFETY: `fresh` was never published, so this is its only owner.
                drop(unsafe { Box::from_raw(fresh) });
                winner
            }
        };
    }
    // SAFETY: a published pointer is never freed or written through again.
    unsafe { &*current }
}
