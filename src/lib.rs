//! The procedural macros behind zorvane's `join!`, `try_join!`, `select!`,
//! `select_biased!`, `stream_select!` and `#[zorvane_test::test]`.
//!
//! Each entry hands its tokens to the C++ core through `bridge`; the core
//! parses them and lays out the expansion, or a compile error.
//!
//! Users depend on `zorvane` and `zorvane_test`, whose macros call these
//! entries; they never name this crate themselves.

#![warn(missing_docs)]

extern crate proc_macro;

mod bridge;

use proc_macro::TokenStream;

// Each entry's id in the core's macro table (src/core/macro_table.h), which
// lists the macros in the order of the entries below;
// tests/cpp/macro_table_test.cpp checks names, ids, order and streams.
const JOIN: u32 = 0;
const TRY_JOIN: u32 = 1;
const SELECT: u32 = 2;
const SELECT_BIASED: u32 = 3;
const TEST: u32 = 4;
const STREAM_SELECT: u32 = 5;

/// The `join!` macro.
#[proc_macro]
pub fn join_internal(input: TokenStream) -> TokenStream {
    bridge::expand(JOIN, &[input])
}

/// The `try_join!` macro.
#[proc_macro]
pub fn try_join_internal(input: TokenStream) -> TokenStream {
    bridge::expand(TRY_JOIN, &[input])
}

/// The `select!` macro.
#[proc_macro]
pub fn select_internal(input: TokenStream) -> TokenStream {
    bridge::expand(SELECT, &[input])
}

/// The `select_biased!` macro.
#[proc_macro]
pub fn select_biased_internal(input: TokenStream) -> TokenStream {
    bridge::expand(SELECT_BIASED, &[input])
}

// Documented where users reach it, as `zorvane_test::test`.
#[allow(missing_docs)]
#[proc_macro_attribute]
pub fn test_internal(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::expand(TEST, &[args, item])
}

/// The `stream_select!` macro.
#[proc_macro]
pub fn stream_select_internal(input: TokenStream) -> TokenStream {
    bridge::expand(STREAM_SELECT, &[input])
}
