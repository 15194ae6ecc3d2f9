//! What the Rust tests of this workspace share, so that each exists once:
//!
//! - [`json`]: reads rustc's `--error-format=json` diagnostics and the
//!   proc-macro server's replies, and writes the server's requests.

pub mod json;

pub use json::Json;
