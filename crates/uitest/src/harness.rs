//! Compiles Rust snippets with real rustc against the built `zorvane`,
//! `zorvane_test` and fixture crates, and reads back what happened.
//!
//! The crates are found beside the running test binary
//! (`target/<profile>/deps`): the newest `libzorvane_uitest-*.rlib` and the
//! `libzorvane-*.rlib` and `libzorvane_test-*.rlib` it was built against
//! (else the newest of each), with `-L dependency=<deps>` so that rustc
//! finds the proc-macro library they were built against. The compiler is `$RUSTC`, else `rustc` from `PATH`;
//! clippy is `$CLIPPY_DRIVER`, else the `clippy-driver` beside `$RUSTC`, else
//! `clippy-driver` from `PATH`. Both must be of the toolchain that built the
//! crates, or rustc rejects their metadata (E0786). With `ZV_UITEST_NO_CLIPPY`
//! set, tests skip their clippy parts ([`clippy_wanted`]).
//!
//! ```no_run
//! use zorvane_uitest::harness::Snippet;
//!
//! let out = Snippet::new("fn f() -> u8 { \"x\" }").check();
//! let err = &out.errors()[0];
//! assert_eq!(err.message, "mismatched types");
//! assert_eq!(err.covered(), Some("\"x\""));
//! ```

use zorvane_testsupport::json::{self, Json};
use std::env;
use std::fs;
use std::io::Read;
use std::path::{Path, PathBuf};
use std::process::{Child, Command, ExitStatus, Stdio};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::thread;
use std::time::{Duration, Instant, SystemTime, UNIX_EPOCH};

/// How long one compiler or program run may take before it is killed; an
/// expansion that loops forever must fail a test, not hang the suite.
const DEFAULT_TIMEOUT: Duration = Duration::from_secs(120);

/// A Rust source text to compile as one crate.
#[derive(Debug, Clone)]
pub struct Snippet {
    source: String,
    edition: String,
    args: Vec<String>,
    run_args: Vec<String>,
    timeout: Duration,
}

/// What kind of crate a compilation builds.
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
enum Build {
    /// A library, type-checked only (`--emit=metadata`).
    Check,
    /// An executable.
    Bin,
    /// A test executable (`--test`).
    Test,
}

impl Snippet {
    /// A snippet in edition 2021.
    pub fn new(source: impl Into<String>) -> Self {
        Snippet {
            source: source.into(),
            edition: "2021".to_string(),
            args: Vec::new(),
            run_args: Vec::new(),
            timeout: DEFAULT_TIMEOUT,
        }
    }

    /// The edition to compile in (`2015`, `2018`, `2021`, …).
    pub fn edition(mut self, edition: &str) -> Self {
        self.edition = edition.to_string();
        self
    }

    /// One more compiler argument, such as `-Aunused`.
    pub fn arg(mut self, arg: impl Into<String>) -> Self {
        self.args.push(arg.into());
        self
    }

    /// One more argument for the built program (for tests: the test
    /// harness's own flags, such as `--include-ignored`).
    pub fn run_arg(mut self, arg: impl Into<String>) -> Self {
        self.run_args.push(arg.into());
        self
    }

    /// The limit for each compiler or program run.
    pub fn timeout(mut self, timeout: Duration) -> Self {
        self.timeout = timeout;
        self
    }

    /// The source text.
    pub fn source(&self) -> &str {
        &self.source
    }

    /// Type-checks the snippet as a library and returns its diagnostics (a
    /// private `fn main` there draws a dead-code warning; make it `pub`).
    pub fn check(&self) -> Compiled {
        let dir = TempDir::new();
        self.compile(&compiler(), Build::Check, &dir).0
    }

    /// Like [`Snippet::check`], under clippy; clippy's lints come back as
    /// diagnostics like rustc's own.
    pub fn clippy(&self) -> Compiled {
        let dir = TempDir::new();
        self.compile(&clippy_driver(), Build::Check, &dir).0
    }

    /// Builds the snippet as a program and runs it if it compiled.
    pub fn run(&self) -> Run {
        let dir = TempDir::new();
        let (compiled, exe) = self.compile(&compiler(), Build::Bin, &dir);
        self.run_exe(compiled, exe, &dir)
    }

    /// Builds the snippet with `--test`, runs its tests one at a time, and
    /// reads back each test's outcome.
    pub fn run_tests(&self) -> TestRun {
        let dir = TempDir::new();
        let (compiled, exe) = self.compile(&compiler(), Build::Test, &dir);
        let mut snippet = self.clone();
        snippet.run_args.insert(0, "--test-threads=1".to_string());
        let run = snippet.run_exe(compiled, exe, &dir);
        let results = parse_test_lines(&run.stdout);
        TestRun { run, results }
    }

    fn run_exe(&self, compiled: Compiled, exe: Option<PathBuf>, dir: &TempDir) -> Run {
        let exe = match exe {
            Some(exe) if compiled.ok => exe,
            _ => {
                return Run {
                    compiled,
                    status: None,
                    stdout: String::new(),
                    stderr: String::new(),
                    timed_out: false,
                }
            }
        };
        let mut cmd = Command::new(exe);
        cmd.args(&self.run_args).current_dir(&dir.path);
        // Keep the program's output stable whatever the caller's environment.
        cmd.env_remove("RUST_BACKTRACE").env("RUST_TEST_THREADS", "1");
        let out = run_with_timeout(cmd, self.timeout);
        Run {
            compiled,
            status: out.status,
            stdout: out.stdout,
            stderr: out.stderr,
            timed_out: out.timed_out,
        }
    }

    fn compile(&self, tool: &Path, build: Build, dir: &TempDir) -> (Compiled, Option<PathBuf>) {
        let src = dir.path.join("snippet.rs");
        fs::write(&src, &self.source).expect("write snippet");
        let deps = deps_dir();
        let mut cmd = Command::new(tool);
        cmd.arg(&src)
            .arg("--crate-name")
            .arg("snippet")
            .arg("--edition")
            .arg(&self.edition)
            .arg("--error-format=json")
            .arg("-Cdebuginfo=0")
            .arg("-L")
            .arg(format!("dependency={}", deps.display()));
        for (name, rlib) in support_rlibs(&deps) {
            cmd.arg("--extern").arg(format!("{}={}", name, rlib.display()));
        }
        let out_path = dir.path.join("snippet-out");
        match build {
            Build::Check => {
                cmd.args(["--crate-type", "lib", "--emit=metadata"]);
            }
            Build::Bin => {
                cmd.args(["--crate-type", "bin"]);
            }
            Build::Test => {
                cmd.arg("--test");
            }
        }
        cmd.arg("-o").arg(&out_path).args(&self.args);
        cmd.current_dir(&dir.path);
        let out = run_with_timeout(cmd, self.timeout);
        let mut compiled = parse_diagnostics(&out.stderr, &src, &self.source);
        compiled.ok = out.status.map_or(false, |s| s.success());
        if out.timed_out {
            compiled.ok = false;
            compiled.other_output.push_str("<compiler timed out>\n");
        }
        if let Some(err) = out.spawn_error {
            compiled.ok = false;
            compiled
                .other_output
                .push_str(&format!("<could not start {}: {}>\n", tool.display(), err));
        }
        let exe = if build == Build::Check {
            None
        } else {
            Some(out_path)
        };
        (compiled, exe)
    }
}

/// Type-checks `source` as a library (edition 2021).
pub fn check(source: &str) -> Compiled {
    Snippet::new(source).check()
}

/// Builds and runs `source` as a program (edition 2021).
pub fn run(source: &str) -> Run {
    Snippet::new(source).run()
}

/// Builds `source` with `--test` and runs its tests (edition 2021).
pub fn run_tests(source: &str) -> TestRun {
    Snippet::new(source).run_tests()
}

/// Type-checks `source` under clippy (edition 2021).
pub fn clippy(source: &str) -> Compiled {
    Snippet::new(source).clippy()
}

/// The editions the snippet compiler accepts, oldest first: 2024 needs
/// Rust 1.85 or later.
pub fn editions() -> Vec<&'static str> {
    let mut editions = vec!["2015", "2018", "2021"];
    if rustc_minor() >= 85 {
        editions.push("2024");
    }
    editions
}

/// The minor version of the snippet compiler (`63` for rustc 1.63.0).
pub fn rustc_minor() -> u32 {
    let out = Command::new(compiler())
        .arg("-V")
        .output()
        .unwrap_or_else(|e| panic!("cannot run {}: {}", compiler().display(), e));
    let version = String::from_utf8_lossy(&out.stdout).into_owned();
    version
        .split_whitespace()
        .nth(1)
        .and_then(|v| v.split('.').nth(1))
        .and_then(|minor| minor.parse().ok())
        .unwrap_or_else(|| panic!("unexpected `rustc -V` output: {:?}", version))
}

/// Whether clippy runs are wanted. A toolchain without clippy (such as a
/// distribution's own rustc) sets `ZV_UITEST_NO_CLIPPY`; the clippy part of
/// a test is then skipped, and this says so on the test's output.
pub fn clippy_wanted() -> bool {
    if env::var_os("ZV_UITEST_NO_CLIPPY").is_some() {
        println!("skipped: the clippy part (ZV_UITEST_NO_CLIPPY is set)");
        false
    } else {
        true
    }
}

/// The result of one compilation.
#[derive(Debug, Clone, Default)]
pub struct Compiled {
    /// Whether the compiler exited successfully.
    pub ok: bool,
    /// Every diagnostic, in the order the compiler emitted them.
    pub diagnostics: Vec<Diagnostic>,
    /// Whatever else the compiler wrote to stderr (an ICE, a crash message).
    pub other_output: String,
}

impl Compiled {
    /// The diagnostics at `level` ("error", "warning", …), leaving out the
    /// closing "aborting due to …" summary.
    pub fn at_level(&self, level: &str) -> Vec<&Diagnostic> {
        self.diagnostics
            .iter()
            .filter(|d| d.level == level && !d.message.starts_with("aborting due to"))
            .collect()
    }

    /// The errors, without the closing summary.
    pub fn errors(&self) -> Vec<&Diagnostic> {
        self.at_level("error")
    }

    /// The warnings, without the closing summary.
    pub fn warnings(&self) -> Vec<&Diagnostic> {
        self.at_level("warning")
            .into_iter()
            .filter(|d| !d.message.ends_with("emitted"))
            .collect()
    }

    /// Each error as (message, snippet text covered by its primary span),
    /// the form that most assertions compare.
    pub fn error_texts(&self) -> Vec<(String, String)> {
        self.errors()
            .into_iter()
            .map(|d| (d.message.clone(), d.covered().unwrap_or("").to_string()))
            .collect()
    }

    /// Everything the compiler said, as it would print it; for failure
    /// messages.
    pub fn rendered(&self) -> String {
        let mut out = String::new();
        for d in &self.diagnostics {
            out.push_str(d.rendered.as_deref().unwrap_or(&d.message));
            out.push('\n');
        }
        out.push_str(&self.other_output);
        out
    }

    /// Panics with everything the compiler said unless it succeeded.
    #[track_caller]
    pub fn assert_ok(&self) -> &Self {
        assert!(self.ok, "compilation failed:\n{}", self.rendered());
        self
    }
}

/// One diagnostic of rustc's JSON output.
#[derive(Debug, Clone)]
pub struct Diagnostic {
    /// "error", "warning", "note", "help", "failure-note", …
    pub level: String,
    pub message: String,
    /// The error or lint code, such as "E0308" or "clippy::needless_return".
    pub code: Option<String>,
    pub spans: Vec<Span>,
    /// Notes and help attached to this diagnostic.
    pub children: Vec<Diagnostic>,
    /// The diagnostic as rustc would print it.
    pub rendered: Option<String>,
}

impl Diagnostic {
    /// The primary span (the first one, if several are primary).
    pub fn primary(&self) -> Option<&Span> {
        self.spans.iter().find(|s| s.is_primary)
    }

    /// The snippet text the primary span covers; for a span inside a macro
    /// definition outside the snippet, the text of the snippet's invocation
    /// that led there.
    pub fn covered(&self) -> Option<&str> {
        self.primary().and_then(Span::snippet_text)
    }
}

/// One span of a diagnostic.
#[derive(Debug, Clone)]
pub struct Span {
    pub file_name: String,
    /// Byte offsets into the file, end exclusive.
    pub byte_start: usize,
    pub byte_end: usize,
    /// 1-based line and column of the start.
    pub line_start: usize,
    pub column_start: usize,
    pub is_primary: bool,
    pub label: Option<String>,
    /// The snippet text it covers, when the span lies in the snippet.
    pub text: Option<String>,
    /// The macro invocation this span came out of, if any.
    pub expansion: Option<Box<Expansion>>,
}

impl Span {
    /// The covered snippet text, or that of the nearest invocation in the
    /// snippet that this span was expanded from.
    pub fn snippet_text(&self) -> Option<&str> {
        self.in_snippet().and_then(|span| span.text.as_deref())
    }

    /// This span if it lies in the snippet, else that of the nearest
    /// invocation in the snippet that it was expanded from.
    pub fn in_snippet(&self) -> Option<&Span> {
        match &self.text {
            Some(_) => Some(self),
            None => self.expansion.as_ref().and_then(|e| e.span.in_snippet()),
        }
    }
}

/// Where a span came from in a macro expansion.
#[derive(Debug, Clone)]
pub struct Expansion {
    /// The invocation.
    pub span: Span,
    /// The macro's name, such as `join!` or `#[test]`.
    pub macro_decl_name: String,
}

/// A built and (if it compiled) run program.
#[derive(Debug, Clone)]
pub struct Run {
    pub compiled: Compiled,
    /// `None` when the program did not compile, could not start or timed out.
    pub status: Option<ExitStatus>,
    pub stdout: String,
    pub stderr: String,
    pub timed_out: bool,
}

impl Run {
    /// Whether the program compiled, ran and exited with success.
    pub fn success(&self) -> bool {
        self.status.map_or(false, |s| s.success())
    }

    /// The message of the main thread's panic, read from stderr; both the
    /// older `panicked at 'msg', file` and the newer `panicked at file:\nmsg`
    /// forms are understood.
    pub fn panic_message(&self) -> Option<String> {
        panic_message(&self.stderr)
    }

    /// Panics with the compiler's and the program's output unless it ran
    /// to a successful exit.
    #[track_caller]
    pub fn assert_success(&self) -> &Self {
        self.compiled.assert_ok();
        assert!(
            self.success(),
            "program failed ({:?}, timed out: {}):\nstdout:\n{}\nstderr:\n{}",
            self.status,
            self.timed_out,
            self.stdout,
            self.stderr
        );
        self
    }
}

/// How one test of a `--test` build ended.
#[derive(Debug, Clone, Copy, PartialEq, Eq, PartialOrd, Ord, Hash)]
pub enum Outcome {
    Passed,
    Failed,
    Ignored,
}

/// A test build and its run.
#[derive(Debug, Clone)]
pub struct TestRun {
    pub run: Run,
    /// Each test's name (as the test harness prints it) and outcome, in the
    /// order they ran.
    pub results: Vec<(String, Outcome)>,
}

impl TestRun {
    /// The outcome of the test with this name (`f`, or `module::f`).
    pub fn outcome(&self, name: &str) -> Option<Outcome> {
        self.results
            .iter()
            .find(|(n, _)| n == name)
            .map(|(_, outcome)| *outcome)
    }
}

fn parse_test_lines(stdout: &str) -> Vec<(String, Outcome)> {
    let mut results = Vec::new();
    for line in stdout.lines() {
        let rest = match line.strip_prefix("test ") {
            Some(rest) => rest,
            None => continue,
        };
        let (name, verdict) = match rest.rsplit_once(" ... ") {
            Some(pair) => pair,
            None => continue,
        };
        let outcome = if verdict == "ok" {
            Outcome::Passed
        } else if verdict == "FAILED" {
            Outcome::Failed
        } else if verdict.starts_with("ignored") {
            Outcome::Ignored
        } else {
            continue;
        };
        results.push((name.to_string(), outcome));
    }
    results
}

fn panic_message(stderr: &str) -> Option<String> {
    let start = stderr.find("panicked at ")? + "panicked at ".len();
    let rest = &stderr[start..];
    if let Some(quoted) = rest.strip_prefix('\'') {
        // Older form: panicked at 'message', src/main.rs:1:2
        let end = quoted.rfind("', ")?;
        return Some(quoted[..end].to_string());
    }
    // Newer form: panicked at src/main.rs:1:2:\nmessage\nnote: …
    let body = &rest[rest.find('\n')? + 1..];
    let end = body
        .find("\nnote: ")
        .or_else(|| body.find("\nstack backtrace:"))
        .unwrap_or(body.len());
    Some(body[..end].trim_end_matches('\n').to_string())
}

fn parse_diagnostics(stderr: &str, snippet: &Path, source: &str) -> Compiled {
    let snippet_name = snippet.to_string_lossy().into_owned();
    let mut compiled = Compiled::default();
    for line in stderr.lines() {
        let parsed = if line.starts_with('{') {
            json::parse(line).ok()
        } else {
            None
        };
        match parsed.as_ref().and_then(|doc| diagnostic(doc, &snippet_name, source)) {
            Some(d) => compiled.diagnostics.push(d),
            None => {
                compiled.other_output.push_str(line);
                compiled.other_output.push('\n');
            }
        }
    }
    compiled
}

fn diagnostic(doc: &Json, snippet: &str, source: &str) -> Option<Diagnostic> {
    Some(Diagnostic {
        level: doc.str_at("level")?.to_string(),
        message: doc.str_at("message")?.to_string(),
        code: doc
            .get("code")
            .and_then(|c| c.str_at("code"))
            .map(str::to_string),
        spans: doc
            .get("spans")
            .map(|s| s.as_array())
            .unwrap_or(&[])
            .iter()
            .filter_map(|s| span(s, snippet, source))
            .collect(),
        children: doc
            .get("children")
            .map(|c| c.as_array())
            .unwrap_or(&[])
            .iter()
            .filter_map(|c| diagnostic(c, snippet, source))
            .collect(),
        rendered: doc.str_at("rendered").map(str::to_string),
    })
}

fn span(doc: &Json, snippet: &str, source: &str) -> Option<Span> {
    let file_name = doc.str_at("file_name")?.to_string();
    let byte_start = doc.get("byte_start")?.as_usize()?;
    let byte_end = doc.get("byte_end")?.as_usize()?;
    // rustc names the file as it was given on the command line.
    let in_snippet = file_name == snippet || Path::new(&file_name) == Path::new(snippet);
    let text = if in_snippet {
        source.get(byte_start..byte_end).map(str::to_string)
    } else {
        None
    };
    let expansion = doc.get("expansion").and_then(|e| {
        Some(Box::new(Expansion {
            span: span(e.get("span")?, snippet, source)?,
            macro_decl_name: e.str_at("macro_decl_name").unwrap_or("").to_string(),
        }))
    });
    Some(Span {
        file_name,
        byte_start,
        byte_end,
        line_start: doc.get("line_start").and_then(Json::as_usize).unwrap_or(0),
        column_start: doc.get("column_start").and_then(Json::as_usize).unwrap_or(0),
        is_primary: doc.get("is_primary").and_then(Json::as_bool).unwrap_or(false),
        label: doc.str_at("label").map(str::to_string),
        text,
        expansion,
    })
}

fn compiler() -> PathBuf {
    env::var_os("RUSTC").map_or_else(|| PathBuf::from("rustc"), PathBuf::from)
}

fn clippy_driver() -> PathBuf {
    if let Some(driver) = env::var_os("CLIPPY_DRIVER") {
        return PathBuf::from(driver);
    }
    // Clippy must come from the toolchain that built the crates: prefer the
    // one beside an explicitly chosen compiler.
    let beside_rustc = env::var_os("RUSTC")
        .map(PathBuf::from)
        .and_then(|rustc| Some(rustc.parent()?.join("clippy-driver")))
        .filter(|driver| driver.is_file());
    beside_rustc.unwrap_or_else(|| PathBuf::from("clippy-driver"))
}

/// `target/<profile>/deps`, found from the running binary.
pub fn deps_dir() -> PathBuf {
    let exe = env::current_exe().expect("current_exe");
    let dir = exe.parent().expect("the binary has a directory").to_path_buf();
    if dir.file_name().map_or(false, |n| n == "deps") {
        dir
    } else {
        dir.join("deps")
    }
}

/// The crates a snippet links, by name: the newest fixture crate, and the
/// `zorvane` and `zorvane_test` builds that it was itself built against.
///
/// Different cargo commands leave several builds of each crate side by side;
/// a snippet that mixed a fixture built against one `zorvane` with another
/// `zorvane` would see two unrelated `Stream` traits. An rlib's metadata
/// names each dependency's file suffix (`-<hash>`), which picks the match.
fn support_rlibs(deps: &Path) -> Vec<(&'static str, PathBuf)> {
    let mut out = Vec::new();
    let fixtures = newest_first(deps, "libzorvane_uitest-").into_iter().next();
    let fixture_bytes = fixtures.as_ref().and_then(|p| fs::read(p).ok());
    for (name, prefix) in [("zorvane", "libzorvane-"), ("zorvane_test", "libzorvane_test-")] {
        let candidates = newest_first(deps, prefix);
        let matching = fixture_bytes.as_ref().and_then(|bytes| {
            candidates.iter().find(|rlib| {
                let suffix = file_suffix(rlib, prefix);
                !suffix.is_empty() && contains(bytes, suffix.as_bytes())
            })
        });
        if let Some(rlib) = matching.or_else(|| candidates.first()) {
            out.push((name, rlib.clone()));
        }
    }
    if let Some(rlib) = fixtures {
        out.push(("zorvane_uitest", rlib));
    }
    out
}

/// `-<hash>` of `lib<name>-<hash>.rlib`.
fn file_suffix(rlib: &Path, prefix: &str) -> String {
    let name = rlib.file_name().map_or_else(String::new, |n| n.to_string_lossy().into_owned());
    let hash = name
        .strip_prefix(prefix)
        .and_then(|rest| rest.strip_suffix(".rlib"))
        .unwrap_or("");
    if hash.is_empty() {
        String::new()
    } else {
        format!("-{}", hash)
    }
}

fn contains(haystack: &[u8], needle: &[u8]) -> bool {
    haystack.windows(needle.len()).any(|w| w == needle)
}

/// The `prefix….rlib` files in `dir`, most recently written first.
fn newest_first(dir: &Path, prefix: &str) -> Vec<PathBuf> {
    let mut found: Vec<(SystemTime, PathBuf)> = fs::read_dir(dir)
        .map(|entries| {
            entries
                .filter_map(Result::ok)
                .filter(|e| {
                    let name = e.file_name();
                    let name = name.to_string_lossy();
                    name.starts_with(prefix) && name.ends_with(".rlib")
                })
                .filter_map(|e| Some((e.metadata().ok()?.modified().ok()?, e.path())))
                .collect()
        })
        .unwrap_or_default();
    found.sort_by(|a, b| b.cmp(a));
    found.into_iter().map(|(_, path)| path).collect()
}

/// A fresh directory under `target/<profile>/uitest`, removed on drop
/// unless `ZV_UITEST_KEEP` is set.
struct TempDir {
    path: PathBuf,
}

impl TempDir {
    fn new() -> Self {
        static NEXT: AtomicUsize = AtomicUsize::new(0);
        let nanos = SystemTime::now()
            .duration_since(UNIX_EPOCH)
            .map_or(0, |d| d.subsec_nanos());
        let base = deps_dir()
            .parent()
            .map_or_else(env::temp_dir, Path::to_path_buf)
            .join("uitest");
        let path = base.join(format!(
            "{}-{}-{}",
            std::process::id(),
            NEXT.fetch_add(1, Ordering::Relaxed),
            nanos
        ));
        fs::create_dir_all(&path).expect("create snippet directory");
        TempDir { path }
    }
}

impl Drop for TempDir {
    fn drop(&mut self) {
        if env::var_os("ZV_UITEST_KEEP").is_none() {
            let _ = fs::remove_dir_all(&self.path);
        }
    }
}

struct Output {
    status: Option<ExitStatus>,
    stdout: String,
    stderr: String,
    timed_out: bool,
    spawn_error: Option<std::io::Error>,
}

fn run_with_timeout(mut cmd: Command, timeout: Duration) -> Output {
    cmd.stdin(Stdio::null())
        .stdout(Stdio::piped())
        .stderr(Stdio::piped());
    let mut child = match cmd.spawn() {
        Ok(child) => child,
        Err(err) => {
            return Output {
                status: None,
                stdout: String::new(),
                stderr: String::new(),
                timed_out: false,
                spawn_error: Some(err),
            }
        }
    };
    // Drain both pipes while waiting, so a chatty child never blocks.
    let stdout = drain(child.stdout.take());
    let stderr = drain(child.stderr.take());
    let (status, timed_out) = wait_with_deadline(&mut child, Instant::now() + timeout);
    Output {
        status,
        stdout: stdout.join().unwrap_or_default(),
        stderr: stderr.join().unwrap_or_default(),
        timed_out,
        spawn_error: None,
    }
}

fn drain<R: Read + Send + 'static>(pipe: Option<R>) -> thread::JoinHandle<String> {
    thread::spawn(move || {
        let mut bytes = Vec::new();
        if let Some(mut pipe) = pipe {
            let _ = pipe.read_to_end(&mut bytes);
        }
        String::from_utf8_lossy(&bytes).into_owned()
    })
}

fn wait_with_deadline(child: &mut Child, deadline: Instant) -> (Option<ExitStatus>, bool) {
    loop {
        match child.try_wait() {
            Ok(Some(status)) => return (Some(status), false),
            Ok(None) if Instant::now() < deadline => thread::sleep(Duration::from_millis(5)),
            _ => {
                let _ = child.kill();
                let _ = child.wait();
                return (None, true);
            }
        }
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn snippets_link_the_builds_the_fixtures_were_built_against() {
        let dir = TempDir::new();
        let write = |name: &str, body: &[u8]| fs::write(dir.path.join(name), body).unwrap();
        // Two builds of each crate; the fixture build names the older ones.
        write("libzorvane-1111111111111111.rlib", b"");
        write("libzorvane_test-3333333333333333.rlib", b"");
        thread::sleep(Duration::from_millis(20));
        write("libzorvane-2222222222222222.rlib", b"");
        write("libzorvane_test-4444444444444444.rlib", b"");
        write("libzorvane_macro-5555555555555555.so", b"");
        let names = |links: Vec<(&'static str, PathBuf)>| -> Vec<(String, String)> {
            links
                .into_iter()
                .map(|(n, p)| (n.to_string(), p.file_name().unwrap().to_string_lossy().into_owned()))
                .collect()
        };

        // No fixture build: the newest of each.
        assert_eq!(
            names(support_rlibs(&dir.path)),
            [
                ("zorvane".to_string(), "libzorvane-2222222222222222.rlib".to_string()),
                ("zorvane_test".to_string(), "libzorvane_test-4444444444444444.rlib".to_string()),
            ]
        );

        write(
            "libzorvane_uitest-9999999999999999.rlib",
            b"..zorvane-1111111111111111..zorvane_test-3333333333333333..",
        );
        assert_eq!(
            names(support_rlibs(&dir.path)),
            [
                ("zorvane".to_string(), "libzorvane-1111111111111111.rlib".to_string()),
                ("zorvane_test".to_string(), "libzorvane_test-3333333333333333.rlib".to_string()),
                ("zorvane_uitest".to_string(), "libzorvane_uitest-9999999999999999.rlib".to_string()),
            ]
        );
    }

    #[test]
    fn panic_messages_are_read_in_both_forms() {
        let cases = [
            ("thread 'main' panicked at 'boom', src/main.rs:1:2\nnote: run with", Some("boom")),
            ("thread 'main' panicked at 'it's, here', a.rs:1:2\n", Some("it's, here")),
            ("thread 'main' panicked at src/main.rs:1:2:\nboom\nnote: run with", Some("boom")),
            ("thread 'main' (7) panicked at a.rs:3:4:\ntwo\nlines\n", Some("two\nlines")),
            ("exited quietly\n", None),
        ];
        for (stderr, expected) in cases {
            assert_eq!(panic_message(stderr).as_deref(), expected, "{:?}", stderr);
        }
    }
}
