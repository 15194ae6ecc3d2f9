//! Async support: the `join!`, `try_join!`, `select!`, `select_biased!` and
//! `stream_select!` macros, and the future, stream and task items that their
//! expansions name.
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
