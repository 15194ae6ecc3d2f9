//! Test support: `#[zorvane_test::test] async fn …` turns an async function
//! into an ordinary `#[test]`.
//!
//! ```
//! #[zorvane_test::test]
//! async fn adds() {
//!     assert_eq!(async { 1 + 1 }.await, 2);
//! }
//! ```
//!
//! The body runs on the test's own thread, which sleeps while the future is
//! pending and wakes when its waker is woken, from any thread.

pub use zorvane_macro::test_internal as test;

#[doc(hidden)]
pub mod __private {
    pub use crate::executor::block_on;
}

mod executor;
