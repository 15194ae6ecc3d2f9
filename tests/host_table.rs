//! The built library as its hosts see it: the macro table that an IDE's
//! proc-macro server reads, and the entries as rustc runs them.

use std::fs;
use std::io::Write;
use std::path::{Path, PathBuf};
use std::process::{Command, Stdio};

/// The proc-macro library cargo built for this test run: the newest
/// `libzorvane_macro-*.so` beside the test binary.
fn built_library() -> PathBuf {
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
fn rustc() -> String {
    option_env!("ZORVANE_MACRO_RUSTC").unwrap_or("rustc").to_string()
}

// ---------------------------------------------------------------------------
// The macro table, read by the toolchain's proc-macro server.

fn proc_macro_server() -> Option<PathBuf> {
    let out = Command::new(rustc()).args(["--print", "sysroot"]).output().ok()?;
    let sysroot = String::from_utf8(out.stdout).ok()?;
    let path = Path::new(sysroot.trim()).join("libexec").join("rust-analyzer-proc-macro-srv");
    if path.is_file() {
        Some(path)
    } else {
        None
    }
}

#[test]
fn host_lists_the_six_macros_in_table_order() {
    let server = match proc_macro_server() {
        Some(server) => server,
        None => {
            println!("skipped: this toolchain ships no rust-analyzer-proc-macro-srv");
            return;
        }
    };
    let library = built_library();
    let request = Json::Object(vec![(
        "ListMacros".to_string(),
        Json::Object(vec![("dylib_path".to_string(), Json::Str(library.display().to_string()))]),
    )]);
    let mut child = Command::new(&server)
        .env("RUST_ANALYZER_INTERNALS_DO_NOT_USE", "1")
        .stdin(Stdio::piped())
        .stdout(Stdio::piped())
        .stderr(Stdio::piped())
        .spawn()
        .expect("start the proc-macro server");
    {
        // Closing stdin after one request makes the server exit.
        let mut stdin = child.stdin.take().expect("server stdin");
        writeln!(stdin, "{}", request.render()).expect("send ListMacros");
    }
    let out = child.wait_with_output().expect("server output");
    let stdout = String::from_utf8_lossy(&out.stdout);
    let stderr = String::from_utf8_lossy(&out.stderr);
    let line = stdout.lines().next().unwrap_or_else(|| panic!("no reply; stderr: {}", stderr));
    let reply = Json::parse(line).unwrap_or_else(|| panic!("reply is not JSON: {}", line));
    let result = reply.get("ListMacros").unwrap_or_else(|| panic!("not a ListMacros reply: {}", line));
    if let Some(err) = result.get("Err") {
        panic!("server could not load {}: {:?}", library.display(), err);
    }
    let listed: Vec<(String, String)> = match result.get("Ok") {
        Some(Json::Array(items)) => items
            .iter()
            .map(|item| match item {
                Json::Array(pair) => match (pair.first(), pair.get(1)) {
                    (Some(Json::Str(name)), Some(Json::Str(kind))) => (name.clone(), kind.clone()),
                    _ => panic!("unexpected macro entry in {}", line),
                },
                _ => panic!("unexpected macro entry in {}", line),
            })
            .collect(),
        _ => panic!("no macro list in {}", line),
    };
    let expected = [
        ("join_internal", false),
        ("try_join_internal", false),
        ("select_internal", false),
        ("select_biased_internal", false),
        ("test_internal", true),
        ("stream_select_internal", false),
    ];
    let names: Vec<&str> = listed.iter().map(|(n, _)| n.as_str()).collect();
    let expected_names: Vec<&str> = expected.iter().map(|(n, _)| *n).collect();
    assert_eq!(names, expected_names, "macro table order");
    for ((name, kind), (_, attribute)) in listed.iter().zip(expected.iter()) {
        // Server versions name the function-like kind differently.
        let ok = if *attribute { kind == "Attr" } else { kind == "FuncLike" || kind == "Bang" };
        assert!(ok, "{} has kind {}", name, kind);
    }
}

// ---------------------------------------------------------------------------
// The entries as rustc runs them: spans and trees cross the bridge intact.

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

#[test]
fn errors_point_into_both_streams_of_the_attribute() {
    // Arguments are the first stream and the item the second: a slip in
    // the span table of either shows as a wrong source text.
    let cases: &[(&str, &[(&str, &str)])] = &[
        ("#[zorvane_macro::test_internal(a, b)] struct S;", &[("invalid argument", "a, b")]),
        ("#[zorvane_macro::test_internal] struct S;", &[("expected `fn`", "struct")]),
        (
            "#[zorvane_macro::test_internal] pub fn f() { (1, [2]) }",
            &[("Only async functions are supported", "fn")],
        ),
    ];
    let dir = scratch("attr-errors");
    for (item, expected) in cases {
        let source = format!("{}\nfn main() {{}}\n", item);
        let (ok, diags) = compile(&dir, &source, &[], &[]);
        assert!(!ok, "{} compiled", item);
        assert_eq!(diags, owned(expected), "for {}", item);
    }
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

/// Just enough JSON for the server's requests and replies.
#[derive(Debug, Clone, PartialEq)]
enum Json {
    Null,
    Bool(bool),
    Num(f64),
    Str(String),
    Array(Vec<Json>),
    Object(Vec<(String, Json)>),
}

impl Json {
    fn get(&self, key: &str) -> Option<&Json> {
        match self {
            Json::Object(fields) => fields.iter().find(|(k, _)| k == key).map(|(_, v)| v),
            _ => None,
        }
    }

    fn render(&self) -> String {
        match self {
            Json::Null => "null".to_string(),
            Json::Bool(b) => b.to_string(),
            Json::Num(n) => n.to_string(),
            Json::Str(s) => {
                let mut out = String::from("\"");
                for c in s.chars() {
                    match c {
                        '"' => out.push_str("\\\""),
                        '\\' => out.push_str("\\\\"),
                        c if (c as u32) < 0x20 => out.push_str(&format!("\\u{:04x}", c as u32)),
                        c => out.push(c),
                    }
                }
                out.push('"');
                out
            }
            Json::Array(items) => format!("[{}]", items.iter().map(Json::render).collect::<Vec<_>>().join(",")),
            Json::Object(fields) => format!(
                "{{{}}}",
                fields
                    .iter()
                    .map(|(k, v)| format!("{}:{}", Json::Str(k.clone()).render(), v.render()))
                    .collect::<Vec<_>>()
                    .join(",")
            ),
        }
    }

    fn parse(text: &str) -> Option<Json> {
        let mut p = JsonParser { s: text.as_bytes(), i: 0 };
        let v = p.value()?;
        p.ws();
        if p.i == p.s.len() {
            Some(v)
        } else {
            None
        }
    }
}

struct JsonParser<'a> {
    s: &'a [u8],
    i: usize,
}

impl<'a> JsonParser<'a> {
    fn ws(&mut self) {
        while self.i < self.s.len() && (self.s[self.i] as char).is_ascii_whitespace() {
            self.i += 1;
        }
    }

    fn eat(&mut self, c: u8) -> bool {
        self.ws();
        if self.s.get(self.i) == Some(&c) {
            self.i += 1;
            true
        } else {
            false
        }
    }

    fn value(&mut self) -> Option<Json> {
        self.ws();
        match *self.s.get(self.i)? {
            b'{' => {
                self.i += 1;
                let mut fields = Vec::new();
                if self.eat(b'}') {
                    return Some(Json::Object(fields));
                }
                loop {
                    self.ws();
                    let key = match self.value()? {
                        Json::Str(k) => k,
                        _ => return None,
                    };
                    if !self.eat(b':') {
                        return None;
                    }
                    fields.push((key, self.value()?));
                    if self.eat(b'}') {
                        return Some(Json::Object(fields));
                    }
                    if !self.eat(b',') {
                        return None;
                    }
                }
            }
            b'[' => {
                self.i += 1;
                let mut items = Vec::new();
                if self.eat(b']') {
                    return Some(Json::Array(items));
                }
                loop {
                    items.push(self.value()?);
                    if self.eat(b']') {
                        return Some(Json::Array(items));
                    }
                    if !self.eat(b',') {
                        return None;
                    }
                }
            }
            b'"' => {
                self.i += 1;
                let mut out = String::new();
                loop {
                    let c = *self.s.get(self.i)?;
                    self.i += 1;
                    match c {
                        b'"' => return Some(Json::Str(out)),
                        b'\\' => {
                            let e = *self.s.get(self.i)?;
                            self.i += 1;
                            match e {
                                b'n' => out.push('\n'),
                                b't' => out.push('\t'),
                                b'r' => out.push('\r'),
                                b'b' => out.push('\u{8}'),
                                b'f' => out.push('\u{c}'),
                                b'u' => {
                                    let hex = std::str::from_utf8(self.s.get(self.i..self.i + 4)?).ok()?;
                                    self.i += 4;
                                    out.push(char::from_u32(u32::from_str_radix(hex, 16).ok()?).unwrap_or('\u{fffd}'));
                                }
                                other => out.push(other as char),
                            }
                        }
                        _ => {
                            // Copy a whole UTF-8 sequence at once.
                            let start = self.i - 1;
                            while self.i < self.s.len() && (self.s[self.i] & 0xc0) == 0x80 {
                                self.i += 1;
                            }
                            out.push_str(std::str::from_utf8(&self.s[start..self.i]).ok()?);
                        }
                    }
                }
            }
            b't' | b'f' | b'n' => {
                for (word, v) in [("true", Json::Bool(true)), ("false", Json::Bool(false)), ("null", Json::Null)] {
                    if self.s[self.i..].starts_with(word.as_bytes()) {
                        self.i += word.len();
                        return Some(v);
                    }
                }
                None
            }
            _ => {
                let start = self.i;
                while self.i < self.s.len() && b"+-.eE0123456789".contains(&self.s[self.i]) {
                    self.i += 1;
                }
                std::str::from_utf8(&self.s[start..self.i]).ok()?.parse().ok().map(Json::Num)
            }
        }
    }
}
