//! Test support for `zorvane`: [`#[zorvane_test::test]`](macro@test) turns
//! an `async fn` into an ordinary `#[test]`.
//!
//! ```toml
//! [dev-dependencies]
//! zorvane_test = "0.1"
//! ```
//!
//! ```
//! #[zorvane_test::test]
//! async fn adds() {
//!     assert_eq!(async { 1 + 1 }.await, 2);
//! }
//! ```
//!
//! The body runs on the test's own thread, through [`zorvane::block_on`],
//! which sleeps while the future is pending and wakes when its waker is
//! woken, from any thread. The attribute's page gives its options
//! (`#[should_panic]`, `#[ignore]`, `Result` returns), its errors and its
//! limits: [`test`](macro@test).

#![forbid(unsafe_code)]
#![warn(missing_docs)]

/// Runs an `async fn` as a test: the function becomes a plain `#[test]`
/// function without `async`, whose body runs to completion on
/// [`zorvane::block_on`] on the test's own thread.
///
/// ```
/// # async fn load(id: u32) -> Result<String, std::num::ParseIntError> { Ok(id.to_string()) }
/// #[zorvane_test::test]
/// async fn loads_a_name() {
///     let (a, b) = zorvane::join!(async { 1 }, async { 2 });
///     assert_eq!(a + b, 3);
/// }
///
/// // A test may return a `Result`, as a plain `#[test]` may; an `Err` fails it.
/// #[zorvane_test::test]
/// async fn parses() -> Result<(), std::num::ParseIntError> {
///     assert_eq!(load(7).await?.parse::<u32>()?, 7);
///     Ok(())
/// }
/// ```
///
/// # Options
///
/// The attribute itself takes no arguments. Everything else about the
/// function stays as written, so the options of `#[test]` work as usual:
///
/// - `#[should_panic]` or `#[should_panic(expected = "…")]`: a panic in
///   the body reaches the test harness unchanged.
/// - `#[ignore]` or `#[ignore = "why"]`: run the test with
///   `cargo test -- --ignored`.
/// - A return type: any type a `#[test]` function may return, such as
///   `Result<(), E>` with `E: Debug`, so `?` works in the body.
/// - Doc comments, other attributes, visibility and inner attributes
///   (`#![allow(…)]` at the top of the body) stay where they are.
///
/// ```
/// #[zorvane_test::test]
/// #[should_panic(expected = "boom")]
/// async fn fails_loudly() {
///     let answer = async { 41 }.await;
///     assert_eq!(answer, 42, "boom");
/// }
///
/// #[zorvane_test::test]
/// #[ignore = "slow"]
/// async fn slow() {}
/// ```
///
/// # Errors
///
/// - "Only async functions are supported", at `fn`: the function is not
///   `async`. The function is dropped.
/// - "invalid argument", at the arguments: the attribute was given some,
///   as in `#[zorvane_test::test(foo)]`. The item is dropped.
/// - "expected `fn`": the attribute is on something other than a function.
///
/// rustc parses the function before the attribute sees it, so a syntax
/// error in the body is reported by rustc and then once more by the
/// attribute at the same token.
///
/// # Limits
///
/// - `block_on` is a plain executor: no timers, no I/O reactor, no task
///   spawning. A future that needs another runtime's reactor (its sockets,
///   its sleep) must run on that runtime's own test attribute.
/// - The body goes into an `async` block of the expansion's own, so a body
///   that is nothing but an awaited `async` block (`async { … }.await`)
///   draws clippy's default lint `redundant_async_block`; write that block's
///   statements as the body instead.
/// - The expansion names this crate `::zorvane_test`: a dependency renamed
///   in `Cargo.toml` (`checks = { package = "zorvane_test", … }`) fails to
///   build. Keep the name, or add `#[cfg(test)] extern crate checks as
///   zorvane_test;` at the crate root.
#[doc(inline)]
pub use zorvane_macro::test_internal as test;

// The README's examples run as doc tests.
#[cfg(doctest)]
#[doc = include_str!("../README.md")]
struct ReadmeExamples;

#[doc(hidden)]
pub mod __private {
    // The path the attribute's expansion names.
    pub use zorvane::executor::block_on;
}
