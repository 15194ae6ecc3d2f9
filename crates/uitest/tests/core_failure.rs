//! A failure of the C++ core reaches the user as one compile error at the
//! invocation, with the core's message, whether the macro crate was built
//! to unwind or to abort on a panic (a panic would end an aborting rustc
//! without a word). Each test builds a copy of the crate with one more
//! entry, whose broken expansions (core_failure/fault_seam.cpp) run
//! through the core's fault seam. Only that copy has the seam (the file,
//! and `ZV_FAULT_SEAM` in its CXXFLAGS): the crate users build has none.
#![cfg(unix)]

mod scratch;

use scratch::Scratch;
use std::fs;
use std::path::{Path, PathBuf};
use zorvane_uitest::harness::Snippet;

/// Builds the copy with `rustflags`; its proc-macro library.
fn build_with_fault_entry(name: &str, rustflags: &str) -> (Scratch, PathBuf) {
    let s = Scratch::new(name);
    let src = s.dir.join("crate/src");
    let seam = Path::new(env!("CARGO_MANIFEST_DIR")).join("tests/core_failure/fault_seam.cpp");
    fs::copy(seam, src.join("fault_seam.cpp")).unwrap();
    let mut lib = fs::read_to_string(src.join("lib.rs")).unwrap();
    // 1000 is the seam's first id (core/abi.cpp).
    lib.push_str(concat!(
        "\n#[proc_macro]\n",
        "pub fn fault_internal(input: TokenStream) -> TokenStream {\n",
        "    bridge::expand(1000, &[input])\n",
        "}\n",
    ));
    fs::write(src.join("lib.rs"), lib).unwrap();
    let vars = [
        ("RUSTFLAGS".to_string(), rustflags.to_string()),
        ("CXXFLAGS".to_string(), "-DZV_FAULT_SEAM".to_string()),
    ];
    let (ok, out) = s.build(false, &vars);
    assert!(ok, "building the copy with RUSTFLAGS={:?} failed:\n{}", rustflags, out);
    let library = s.dir.join("target/debug").join(format!(
        "{}zorvane_macro{}",
        std::env::consts::DLL_PREFIX,
        std::env::consts::DLL_SUFFIX
    ));
    assert!(library.is_file(), "no {}", library.display());
    (s, library)
}

fn each_failure_is_one_error_at_the_invocation(name: &str, rustflags: &str) {
    let (_scratch, library) = build_with_fault_entry(name, rustflags);
    let cases = [
        ("group_left_open", "internal error: an expansion opened a group and did not close it"),
        ("malformed", "internal error: malformed token buffer from the macro core"),
    ];
    for (fault, message) in cases {
        let call = format!("zorvane_macro::fault_internal!({})", fault);
        let out = Snippet::new(format!("pub fn f() {{\n    {};\n}}\n", call))
            .arg("--extern")
            .arg(format!("zorvane_macro={}", library.display()))
            .check();
        let errors = out.errors();
        let shown = format!("{} under RUSTFLAGS={:?}:\n{}{}", fault, rustflags, out.rendered(), out.other_output);
        assert_eq!(errors.len(), 1, "{}", shown);
        assert_eq!(errors[0].message, message, "{}", shown);
        assert_eq!(errors[0].covered(), Some(call.as_str()), "{}", shown);
    }
}

#[test]
fn a_failure_of_the_core_is_a_compile_error_when_panics_unwind() {
    each_failure_is_one_error_at_the_invocation("unwind", "");
}

#[test]
fn a_failure_of_the_core_is_a_compile_error_when_panics_abort() {
    each_failure_is_one_error_at_the_invocation("abort", "-C panic=abort");
}
