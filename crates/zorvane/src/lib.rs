//! Async support: the [`join!`], [`try_join!`], [`select!`],
//! [`select_biased!`] and [`stream_select!`] macros, the future, stream and
//! task items they build on, and [`block_on`] to run a future.
//!
//! - [`join!`] awaits several futures at once and gives the tuple of their
//!   outputs; [`try_join!`] does the same for results and stops at the first
//!   error.
//! - [`select!`] awaits the first of several futures and runs its handler;
//!   [`select_biased!`] prefers the earlier cases.
//! - [`stream_select!`] merges streams into one.
//!
//! ```toml
//! [dependencies]
//! zorvane = "0.1"
//! ```
//!
//! ```
//! use zorvane::future::FutureExt;
//! use zorvane::stream::{iter, StreamExt};
//!
//! let (sum, first) = zorvane::block_on(async {
//!     let (a, b) = zorvane::join!(async { 1 }, async { 2 });
//!     let first = zorvane::select_biased! {
//!         x = async { "left" }.fuse() => x,
//!         y = async { "right" }.fuse() => y,
//!     };
//!     (a + b, first)
//! });
//! assert_eq!((sum, first), (3, "left"));
//!
//! let merged: Vec<i32> =
//!     zorvane::block_on(zorvane::stream_select!(iter(vec![1]), iter(vec![2])).collect());
//! assert_eq!(merged.len(), 2);
//! ```
//!
//! The futures the macros build are plain [`std::future::Future`]s: any
//! executor runs them, and they take any `std` future as input.
//! [`FusedFuture`](future::FusedFuture) and [`Stream`](stream::Stream) are
//! this crate's own traits: [`FutureExt::fuse`](future::FutureExt::fuse)
//! makes any future fused, and a stream type from another crate fits
//! [`stream_select!`] once adapted, in one line, by
//! [`stream::poll_fn`]; [`StreamExt::map`](stream::StreamExt::map) gives
//! streams of different item types the one type that the merge needs.
//!
//! The test attribute `#[zorvane_test::test]`, for `async fn` tests, lives
//! in the crate `zorvane_test` (a dev-dependency).
//!
//! A malformed invocation expands to one compile error at the offending
//! tokens, such as "expected `,`" for `join!(a b)`.
//!
//! Everything here is built on `std` alone.

#![forbid(unsafe_op_in_unsafe_fn)]
#![warn(missing_docs)]

#[doc(hidden)]
pub mod async_await;
pub mod executor;
pub mod future;
pub mod stream;
pub mod task;

mod macros;

pub use executor::block_on;

// Expansions name these through the crate root so that a user's own
// `Ok`, `Some`, `Option` or `Pin` can never change what the generated code
// means. They are the standard items, not API of this crate.
#[doc(hidden)]
pub use core::pin::Pin;
#[doc(hidden)]
pub use core::option::Option;
#[doc(hidden)]
pub use core::option::Option::{None, Some};
#[doc(hidden)]
pub use core::result::Result::{Err, Ok};

// The README's examples run as doc tests.
#[cfg(doctest)]
#[doc = include_str!("../README.md")]
struct ReadmeExamples;

#[doc(hidden)]
pub mod __private {
    pub use zorvane_macro::{
        join_internal, select_biased_internal, select_internal, stream_select_internal,
        try_join_internal,
    };
}
