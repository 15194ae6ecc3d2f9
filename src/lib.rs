//! The procedural macros behind zorvane's `join!`, `try_join!`, `select!`,
//! `select_biased!`, `stream_select!` and `#[zorvane_test::test]`.
//!
//! Each entry hands its tokens to the C++ core through `bridge`; the core
//! parses them and lays out the expansion, or a compile error.

extern crate proc_macro;

mod bridge;

use proc_macro::TokenStream;

// The index passed to the core is the entry's place in this table.

/// The `join!` macro.
#[proc_macro]
pub fn join_internal(input: TokenStream) -> TokenStream {
    bridge::expand(0, &[input])
}

/// The `try_join!` macro.
#[proc_macro]
pub fn try_join_internal(input: TokenStream) -> TokenStream {
    bridge::expand(1, &[input])
}

/// The `select!` macro.
#[proc_macro]
pub fn select_internal(input: TokenStream) -> TokenStream {
    bridge::expand(2, &[input])
}

/// The `select_biased!` macro.
#[proc_macro]
pub fn select_biased_internal(input: TokenStream) -> TokenStream {
    bridge::expand(3, &[input])
}

#[proc_macro_attribute]
pub fn test_internal(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::expand(4, &[args, item])
}

/// The `stream_select!` macro.
#[proc_macro]
pub fn stream_select_internal(input: TokenStream) -> TokenStream {
    bridge::expand(5, &[input])
}
