//! Async support: the `join!`, `try_join!`, `select!`, `select_biased!` and
//! `stream_select!` macros, and the future, stream and task items that their
//! expansions name.
//!
//! - [`join!`] awaits several futures at once and gives the tuple of their
//!   outputs; [`try_join!`] does the same for results and stops at the first
//!   error.
//! - [`select!`] awaits the first of several futures and runs its handler;
//!   [`select_biased!`] prefers the earlier cases.
//! - [`stream_select!`] merges streams into one.
//!
//! The test attribute `#[zorvane_test::test]` lives in the crate
//! `zorvane_test`.
//!
//! A malformed invocation expands to one compile error at the offending
//! tokens, such as "expected `,`" for `join!(a b)`.
//!
//! Everything here is built on `std` alone.

#![forbid(unsafe_op_in_unsafe_fn)]

pub mod async_await;
pub mod future;
pub mod stream;
pub mod task;

mod macros;

pub use core::pin::Pin;

// Expansions name these through the crate root so that a user's own
// `Ok`, `Some` or `Option` can never change what the generated code means.
pub use core::option::Option;
pub use core::option::Option::{None, Some};
pub use core::result::Result::{Err, Ok};

#[doc(hidden)]
pub mod __private {
    pub use zorvane_macro::{
        join_internal, select_biased_internal, select_internal, stream_select_internal,
        try_join_internal,
    };
}
