//! What the tests of the built library share: finding the library and the
//! compiler that built it; JSON for rustc's diagnostics and the proc-macro
//! server's protocol comes from the workspace's test support.

use std::fs;
use std::path::PathBuf;

pub use zorvane_testsupport::Json;

/// The proc-macro library cargo built for this test run: the newest
/// `libzorvane_macro-*.so` beside the test binary.
pub fn built_library() -> PathBuf {
    let exe = std::env::current_exe().expect("test binary path");
    let deps = exe.parent().expect("test binary directory");
    let (prefix, suffix) = (std::env::consts::DLL_PREFIX, std::env::consts::DLL_SUFFIX);
    let wanted = format!("{}zorvane_macro-", prefix);
    let mut best: Option<(std::time::SystemTime, PathBuf)> = None;
    for entry in fs::read_dir(deps).expect("read deps directory") {
        let path = entry.expect("deps entry").path();
        let name = path.file_name().and_then(|n| n.to_str()).unwrap_or("").to_string();
        if !(name.starts_with(&wanted) && name.ends_with(suffix)) {
            continue;
        }
        let modified = fs::metadata(&path).and_then(|m| m.modified()).expect("library mtime");
        if best.as_ref().map_or(true, |(t, _)| modified > *t) {
            best = Some((modified, path));
        }
    }
    match best {
        Some((_, path)) => path,
        None => panic!("no {}zorvane_macro-*{} in {}", prefix, suffix, deps.display()),
    }
}

/// The compiler that built the library: only it can load it.
pub fn rustc() -> String {
    option_env!("ZORVANE_MACRO_RUSTC").unwrap_or("rustc").to_string()
}
