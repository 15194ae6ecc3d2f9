//! The built library as rustc runs it: spans and trees cross the bridge
//! intact, whatever the input.

mod common;

use common::{built_library, rustc, Json};
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;

/// A scratch directory for one test's fixtures.
fn scratch(name: &str) -> PathBuf {
    let base = option_env!("CARGO_TARGET_TMPDIR").map(PathBuf::from).unwrap_or_else(std::env::temp_dir);
    let dir = base.join(format!("host_table-{}-{}", name, std::process::id()));
    let _ = fs::remove_dir_all(&dir);
    fs::create_dir_all(&dir).expect("create scratch directory");
    dir
}

/// One diagnostic: its message and the source text of its primary span.
type Diag = (String, String);

/// Compiles `source` against the built library; returns whether rustc
/// succeeded and the errors it reported.
fn compile(dir: &Path, source: &str, args: &[&str], envs: &[(&str, &str)]) -> (bool, Vec<Diag>) {
    let file = dir.join("fixture.rs");
    fs::write(&file, source).expect("write fixture");
    let mut cmd = Command::new(rustc());
    cmd.args(["--edition", "2021", "--error-format=json", "--out-dir"])
        .arg(dir)
        .arg("--extern")
        .arg(format!("zorvane_macro={}", built_library().display()))
        .args(args)
        .arg(&file);
    for (k, v) in envs {
        cmd.env(k, v);
    }
    let out = cmd.output().expect("run rustc");
    let stderr = String::from_utf8_lossy(&out.stderr);
    let mut diags = Vec::new();
    for line in stderr.lines() {
        let d = match Json::parse(line) {
            Some(d) => d,
            None => panic!("rustc printed something other than a diagnostic: {}", line),
        };
        if d.get("level") != Some(&Json::Str("error".to_string())) {
            continue;
        }
        let message = match d.get("message") {
            Some(Json::Str(m)) => m.clone(),
            _ => continue,
        };
        if message.starts_with("aborting due to") {
            continue;
        }
        let mut text = String::new();
        if let Some(Json::Array(spans)) = d.get("spans") {
            for span in spans {
                if span.get("is_primary") != Some(&Json::Bool(true)) {
                    continue;
                }
                if let (Some(Json::Num(a)), Some(Json::Num(b))) = (span.get("byte_start"), span.get("byte_end")) {
                    text = source[*a as usize..*b as usize].to_string();
                }
            }
        }
        diags.push((message, text));
    }
    (out.status.success(), diags)
}

fn owned(pairs: &[(&str, &str)]) -> Vec<Diag> {
    pairs.iter().map(|(m, t)| (m.to_string(), t.to_string())).collect()
}

/// Stands in for the test-support crate: just its `block_on`.
const BLOCK_ON: &str = r#"
pub mod __private {
    use std::future::Future;
    use std::sync::Arc;
    use std::task::{Context, Poll, Wake, Waker};
    struct Noop;
    impl Wake for Noop {
        fn wake(self: Arc<Self>) {}
    }
    pub fn block_on<F: Future>(f: F) -> F::Output {
        let mut f = Box::pin(f);
        let waker = Waker::from(Arc::new(Noop));
        let mut cx = Context::from_waker(&waker);
        loop {
            if let Poll::Ready(v) = f.as_mut().poll(&mut cx) {
                return v;
            }
        }
    }
}
"#;

#[test]
fn user_trees_come_back_whole() {
    let dir = scratch("roundtrip");
    let lib = dir.join("block_on.rs");
    fs::write(&lib, BLOCK_ON).expect("write stand-in");
    let out = Command::new(rustc())
        .args(["--edition", "2021", "--crate-type", "rlib", "--crate-name", "zorvane_test", "--out-dir"])
        .arg(&dir)
        .arg(&lib)
        .output()
        .expect("run rustc");
    assert!(out.status.success(), "stand-in: {}", String::from_utf8_lossy(&out.stderr));
    let extern_arg = format!("zorvane_test={}", dir.join("libzorvane_test.rlib").display());

    // Raw identifiers, negative and escaped literals, lifetimes, nested
    // groups of every delimiter, and an invisible group from a macro_rules
    // fragment: `$e * 2` is 6 only if `1 + 2` stays grouped.
    let source = r#"
macro_rules! from_fragment {
    ($e:expr) => {
        #[zorvane_macro::test_internal]
        async fn invisible_group_keeps_precedence() {
            assert_eq!($e * 2, 6);
        }
    };
}
from_fragment!(1 + 2);

#[zorvane_macro::test_internal]
async fn tokens_come_back_as_written() -> Result<(), String> {
    let r#match = -1i32;
    let s = "a\"b\\";
    fn first<'a>(v: &'a [i32]) -> &'a i32 { &v[0] }
    let nested = [[(r#match, 2)], [(3, 4)]];
    assert_eq!(*first(&[nested[1][0].0]), 3);
    assert_eq!((s.len(), r#match, 'x', b'y', 0x10_u8), (4, -1, 'x', 121, 16));
    assert_eq!(async { 5 }.await, 5);
    Ok(())
}
"#;
    let (ok, diags) = compile(&dir, source, &["--test", "--extern", &extern_arg], &[]);
    assert!(ok, "fixture did not compile: {:?}", diags);
    let run = Command::new(dir.join(format!("fixture{}", std::env::consts::EXE_SUFFIX)))
        .output()
        .expect("run fixture");
    let stdout = String::from_utf8_lossy(&run.stdout);
    assert!(run.status.success(), "fixture failed:\n{}{}", stdout, String::from_utf8_lossy(&run.stderr));
    assert!(stdout.contains("test result: ok. 2 passed"), "fixture ran:\n{}", stdout);

    // A user's error inside the spliced body is reported at its own token.
    let source = r#"
#[zorvane_macro::test_internal]
async fn wrong_type() {
    let x: u8 = "not a number";
}
"#;
    let (ok, diags) = compile(&dir, source, &["--test", "--extern", &extern_arg], &[]);
    assert!(!ok);
    assert_eq!(diags, owned(&[("mismatched types", "\"not a number\"")]));
}

#[test]
fn million_deep_input_crosses_the_bridge() {
    // rustc's own parser recurses over groups; give it the stack it needs.
    // The bridge and the core walk the nesting without recursion.
    const DEPTH: usize = 1_000_000;
    let args = format!("{}{}", "(".repeat(DEPTH), ")".repeat(DEPTH));
    let source = format!("#[zorvane_macro::test_internal({})]\nasync fn f() {{}}\nfn main() {{}}\n", args);
    let dir = scratch("deep");
    let (ok, diags) = compile(&dir, &source, &[], &[("RUST_MIN_STACK", "2000000000")]);
    assert!(!ok);
    assert_eq!(diags.len(), 1, "{:?}", diags.iter().map(|d| &d.0).collect::<Vec<_>>());
    assert_eq!(diags[0].0, "invalid argument");
    assert!(diags[0].1 == args, "span covers {} bytes, not the whole argument", diags[0].1.len());
}
