//! Test support for the macro expansions.
//!
//! - [`fixtures`]: futures and streams with scripted behaviour, poll and drop
//!   counters, and a manual poll driver, for tests that run expansions.
//! - [`harness`]: compiles Rust snippets with real rustc against the built
//!   crates and reads back diagnostics, program output and test outcomes.
//! - [`cases`]: the grammar tables that the C++ tests read too.

pub mod cases;
pub mod fixtures;
pub mod harness;
