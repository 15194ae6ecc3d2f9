// Compiles the C++ core under src/ into a static library for the proc-macro
// crate. std only: users of the macros must not need any other crate.
//
// The core is always optimised: macros run inside every build of their
// users, debug builds included. Only where it pays, though: this script's
// run is most of a clean build of the crate. Its own compile comes first on
// that path, so it is written with plain loops and few of std's generics
// (sorts, string searches, iterator chains), each compiled afresh into it.
//
// Tools come from the variables that C and C++ build scripts of the Rust
// ecosystem share: CXX_<target>, HOST_CXX, CXX (a proc macro is built for
// the host, so TARGET is the host triple and the prefix is HOST_), and the
// same for CXXFLAGS and AR. `cargo build -vv` shows every command run.

use std::env;
use std::ffi::OsString;
use std::fs;
use std::io::{self, Write};
use std::path::{Path, PathBuf};
use std::process::{self, Child, Command, ExitStatus, Output, Stdio};
use std::thread;
use std::time::Duration;

const LIB_NAME: &str = "zorvane_macro_core";

/// The files that a macro call spends most of its time in (perf of
/// build-bench/expand_bench): the cursor, the expression parser, the
/// builder, the tokens, text runs and the buffer codec, and the readers of
/// paths, patterns, statements and types, so that both units take about as
/// long to compile on two cores. They form one translation unit, every
/// other file the second: each unit's files in path order, the same on
/// every machine, so whether two names in anonymous namespaces clash is the
/// same everywhere. The C++ is most of a clean build, and most of the C++
/// is code generation, mostly of inlined standard-library code; the levels
/// are in `Toolchain::opt_flags`.
const HOT: &[&str] = &[
    "core/builder.cpp",
    "core/codec.cpp",
    "core/text_run.cpp",
    "core/token.cpp",
    "syntax/cursor.cpp",
    "syntax/expr.cpp",
    "syntax/pat.cpp",
    "syntax/path.cpp",
    "syntax/stmt.cpp",
    "syntax/ty.cpp",
];

/// g++'s flags for both units (see `Toolchain::opt_flags`).
const GCC_LEVEL: &[&str] = &["-Og", "-ftree-sra", "-finline-functions-called-once"];

fn main() {
    let root = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR is set by cargo"));
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR is set by cargo"));
    let target = env::var("TARGET").expect("TARGET is set by cargo");
    let src = root.join("src");

    let mut sources = Vec::new();
    let mut dirs = Vec::new();
    walk(&src, &mut sources, &mut dirs);
    sort_paths(&mut sources);
    sort_paths(&mut dirs);

    // Cargo scans each folder for changed, added and removed files. The
    // folders of the C++ only: editing src/*.rs recompiles no C++. Every
    // run compiles every unit: recompiling only the one whose files
    // changed saved 0.3-0.6 s of a 3.3 s rebuild on two cores, as the two
    // units compile side by side.
    for dir in &dirs {
        println!("cargo:rerun-if-changed={}", dir.display());
    }
    println!("cargo:rerun-if-changed=build.rs");
    // Tests that load the built library into rustc need the very compiler
    // that built it.
    if let Ok(rustc) = env::var("RUSTC") {
        println!("cargo:rustc-env=ZORVANE_MACRO_RUSTC={}", rustc);
    }

    let toolchain = Toolchain::detect(&target, &src);
    let obj_dir = out_dir.join("obj");
    if let Err(e) = fs::create_dir_all(&obj_dir) {
        fail_on("cannot create", &obj_dir, e);
    }
    let units = plan_units(&sources, &src, &obj_dir, &toolchain);
    compile_all(&toolchain, &units);

    let archive = out_dir.join(toolchain.archive_name());
    toolchain.archive(&archive, units.iter().map(|u| &u.object));

    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static={}", LIB_NAME);
    if let Some(runtime) = toolchain.runtime {
        println!("cargo:rustc-link-lib=dylib={}", runtime);
    }
}

/// Collects the .cpp sources and the folders below `dir`.
fn walk(dir: &Path, sources: &mut Vec<PathBuf>, dirs: &mut Vec<PathBuf>) {
    let mut pending = vec![dir.to_path_buf()];
    while let Some(d) = pending.pop() {
        let entries = match fs::read_dir(&d) {
            Ok(entries) => entries,
            Err(e) => fail_on("cannot read", &d, e),
        };
        for entry in entries {
            let path = match entry {
                Ok(entry) => entry.path(),
                Err(e) => fail_on("cannot list", &d, e),
            };
            if path.is_dir() {
                dirs.push(path.clone());
                pending.push(path);
            } else if path.extension().map_or(false, |e| e == "cpp") {
                sources.push(path);
            }
        }
    }
}

/// Sorts in path order: the standard sorts are large generics, compiled
/// afresh into every build of this script.
fn sort_paths(paths: &mut [PathBuf]) {
    for i in 1..paths.len() {
        let mut j = i;
        while j > 0 && paths[j] < paths[j - 1] {
            paths.swap(j, j - 1);
            j -= 1;
        }
    }
}

/// Whether `text` holds `part`; `str::contains` brings a generic searcher.
fn has(text: &str, part: &str) -> bool {
    let (t, p) = (text.as_bytes(), part.as_bytes());
    let mut i = 0;
    while i + p.len() <= t.len() {
        if &t[i..i + p.len()] == p {
            return true;
        }
        i += 1;
    }
    false
}

/// `text` split at every character of which `sep` holds, without the empty
/// pieces.
fn pieces(text: &str, sep: fn(char) -> bool) -> Vec<String> {
    let mut out = Vec::new();
    let mut piece = String::new();
    for c in text.chars() {
        if !sep(c) {
            piece.push(c);
        } else if !piece.is_empty() {
            out.push(std::mem::take(&mut piece));
        }
    }
    if !piece.is_empty() {
        out.push(piece);
    }
    out
}

/// The target as a variable name's suffix: `-` becomes `_`.
fn underscored(target: &str) -> String {
    let mut out = String::new();
    for c in target.chars() {
        out.push(if c == '-' { '_' } else { c });
    }
    out
}

/// Ends the build with one message; a panic would add a backtrace note
/// that says nothing about the C++.
fn fail(message: &str) -> ! {
    eprintln!("error: {}", message);
    process::exit(1);
}

/// `fail` for a file operation on `path`.
fn fail_on(what: &str, path: &Path, e: io::Error) -> ! {
    fail(&format!("{} {}: {}", what, path.display(), e))
}

/// A tool or flags from the environment: the first of `VAR_<target>`
/// (as written and with `_` for `-`), `HOST_VAR`, `VAR` that is set and
/// not empty, with the variable's name.
fn from_env(var: &str, target: &str) -> Option<(String, String)> {
    let names = [
        format!("{}_{}", var, target),
        format!("{}_{}", var, underscored(target)),
        format!("HOST_{}", var),
        var.to_string(),
    ];
    for name in &names {
        println!("cargo:rerun-if-env-changed={}", name);
    }
    for name in names {
        if let Ok(value) = env::var(&name) {
            if !value.trim().is_empty() {
                return Some((name, value));
            }
        }
    }
    None
}

/// A program with its leading words, such as a launcher (`ccache c++`).
struct Tool {
    words: Vec<OsString>,
    /// The variable it came from, for messages.
    origin: String,
}

impl Tool {
    fn find(var: &str, target: &str, default: &str) -> Tool {
        match from_env(var, target) {
            Some((name, value)) => Tool { words: pieces(&value, char::is_whitespace).into_iter().map(OsString::from).collect(), origin: name },
            None => Tool { words: vec![default.into()], origin: "the default".to_string() },
        }
    }

    fn command(&self) -> Command {
        let mut cmd = Command::new(&self.words[0]);
        cmd.args(&self.words[1..]);
        cmd
    }
}

/// The compiler, archiver and flags for one target.
struct Toolchain {
    msvc: bool,
    /// g++ itself: clang++ and other drivers reject GCC's pass flags.
    gcc: bool,
    cxx: Tool,
    ar: Tool,
    flags: Vec<OsString>,
    /// CXXFLAGS, last on the command line.
    extra_flags: Vec<OsString>,
    object_ext: &'static str,
    runtime: Option<&'static str>,
    target: String,
    src: PathBuf,
}

impl Toolchain {
    /// Three families: MSVC targets take cl.exe-style flags (cl.exe itself,
    /// or clang-cl through CXX) and lib.exe; Apple targets take clang with
    /// libc++; everything else a GCC-style driver (g++ or clang++) with
    /// libstdc++, or libc++ when CXXFLAGS ask for it.
    fn detect(target: &str, src: &Path) -> Toolchain {
        let msvc = has(target, "msvc");
        let cxx = Tool::find("CXX", target, if msvc { "cl.exe" } else { "c++" });
        let ar = Tool::find("AR", target, if msvc { "lib.exe" } else { "ar" });
        let gcc = !msvc && is_gcc(&cxx);
        println!("cargo:rerun-if-env-changed=CARGO_CFG_TARGET_FEATURE");
        let mut flags: Vec<OsString> = if msvc {
            // The C runtime must match the one rustc links: static only
            // when the target feature says so.
            let crt_static = env::var("CARGO_CFG_TARGET_FEATURE")
                .map_or(false, |features| pieces(&features, |c| c == ',').iter().any(|f| f == "crt-static"));
            let crt = if crt_static { "/MT" } else { "/MD" };
            vec!["/nologo".into(), "/std:c++20".into(), "/EHsc".into(), "/utf-8".into(), crt.into()]
        } else {
            // Never -Werror: a newer compiler's new warning must not fail a
            // user's build (CI adds it through CXXFLAGS).
            vec!["-std=c++20".into(), "-fPIC".into(), "-Wall".into(), "-Wextra".into()]
        };
        let mut include = OsString::from(if msvc { "/I" } else { "-I" });
        include.push(src.as_os_str());
        flags.push(include);
        // After the unit's optimisation level, so that they can override it
        // and the defaults above.
        let extra: Vec<String> = from_env("CXXFLAGS", target)
            .map(|(_, v)| pieces(&v, char::is_whitespace))
            .unwrap_or_default();
        let libcxx = extra.iter().any(|f| f == "-stdlib=libc++");
        let extra_flags = extra.into_iter().map(OsString::from).collect();
        let runtime = if msvc {
            None // cl.exe names its runtime in the objects themselves
        } else if has(target, "apple") || libcxx {
            Some("c++")
        } else {
            Some("stdc++")
        };
        let object_ext = if msvc { "obj" } else { "o" };
        Toolchain {
            msvc,
            gcc,
            cxx,
            ar,
            flags,
            extra_flags,
            object_ext,
            runtime,
            target: target.to_string(),
            src: src.to_path_buf(),
        }
    }

    fn archive_name(&self) -> String {
        if self.msvc {
            format!("{}.lib", LIB_NAME)
        } else {
            format!("lib{}.a", LIB_NAME)
        }
    }

    /// The optimisation flags of a unit. g++ takes -Og for both, with two
    /// passes of -O1 that pay for themselves: scalar replacement of
    /// aggregates and the inlining of functions called once. That took a
    /// quarter less CPU than -O1 for the hot unit and a twentieth less than
    /// plain -Og for the other; with the per-token helpers always inlined
    /// (core/always_inline.h), a call takes 0.9-1.1 times as long as with
    /// -O1 and -Og (expand_bench with ZV_CRATE_LEVELS, BM_Call). Other
    /// GCC-style drivers (clang++, which rejects those flags) take -O1 for
    /// the hot unit and -Og, their -O1, for the other. cl.exe has no level
    /// that trades speed for build time (`/O1` optimises for size), so both
    /// units take `/O2` there.
    fn opt_flags(&self, hot: bool) -> &'static [&'static str] {
        match (self.msvc, self.gcc, hot) {
            (true, _, _) => &["/O2"],
            (false, true, _) => GCC_LEVEL,
            (false, false, true) => &["-O1"],
            (false, false, false) => &["-Og"],
        }
    }

    fn compile_command(&self, unit: &Unit) -> Command {
        let (source, object) = (&unit.source, &unit.object);
        let mut cmd = self.cxx.command();
        cmd.args(&self.flags).args(unit.opt).args(&self.extra_flags);
        if self.msvc {
            let mut fo = OsString::from("/Fo");
            fo.push(object.as_os_str());
            cmd.arg("/c").arg(source).arg(fo);
        } else {
            cmd.arg("-c").arg(source).arg("-o").arg(object);
        }
        cmd
    }

    fn archive<'a>(&self, archive: &Path, objects: impl Iterator<Item = &'a PathBuf>) {
        // A fresh archive, so that nothing of an earlier build lingers.
        let _ = fs::remove_file(archive);
        let mut cmd = self.ar.command();
        if self.msvc {
            let mut out = OsString::from("/OUT:");
            out.push(archive.as_os_str());
            cmd.arg("/nologo").arg(out);
        } else {
            cmd.arg("crs").arg(archive);
        }
        cmd.args(objects);
        let output = run(&mut cmd, &self.ar, "AR", &self.target, "an archiver (ar, or lib.exe for MSVC)");
        if !output.status.success() {
            report(&output);
            fail(&format!("the archiver failed: {:?}", cmd));
        }
    }
}

/// Whether the compiler is g++, by the licence line of its `--version`,
/// which g++ prints under every name and clang++ does not. One that cannot
/// be run is not: compiling the first unit reports it.
fn is_gcc(cxx: &Tool) -> bool {
    let mut cmd = cxx.command();
    cmd.arg("--version").stdin(Stdio::null()).stderr(Stdio::null());
    cmd.output().map_or(false, |out| has(&String::from_utf8_lossy(&out.stdout), "Free Software Foundation"))
}

/// Prints the command (seen with `cargo build -vv`) and starts it; a tool
/// that cannot be started ends the build, naming where it came from.
fn spawn(cmd: &mut Command, tool: &Tool, var: &str, target: &str, what: &str) -> Child {
    println!("running: {:?}", cmd);
    cmd.spawn().unwrap_or_else(|e| {
        fail(&format!(
            "cannot run `{}` (from {}): {}\n\
             This crate needs {}: install one, or name it in {var}_{t}, {var}_{u}, HOST_{var} or {var}.",
            tool.words[0].to_string_lossy(),
            tool.origin,
            e,
            what,
            var = var,
            t = target,
            u = underscored(target),
        ))
    })
}

fn run(cmd: &mut Command, tool: &Tool, var: &str, target: &str, what: &str) -> Output {
    cmd.stdout(Stdio::piped()).stderr(Stdio::piped());
    let child = spawn(cmd, tool, var, target, what);
    child.wait_with_output().unwrap_or_else(|e| fail(&format!("cannot wait for {:?}: {}", cmd, e)))
}

fn report(output: &Output) {
    let _ = io::stderr().write_all(&output.stdout);
    let _ = io::stderr().write_all(&output.stderr);
}

/// A translation unit that includes `members`, its optimisation flag, its
/// object and the compiler's output.
struct Unit {
    source: PathBuf,
    object: PathBuf,
    log: PathBuf,
    opt: &'static [&'static str],
    members: Vec<PathBuf>,
}

/// `path` from `src`, as `HOT` names it.
fn relative<'a>(path: &'a Path, src: &Path) -> &'a Path {
    path.strip_prefix(src).unwrap_or(path)
}

/// Splits the sources into the `HOT` unit and the rest, each in path
/// order, and writes each unit's source.
fn plan_units(sources: &[PathBuf], src: &Path, obj_dir: &Path, toolchain: &Toolchain) -> Vec<Unit> {
    let mut hot = Vec::new();
    let mut cold = Vec::new();
    for source in sources {
        if HOT.iter().any(|name| relative(source, src) == Path::new(name)) {
            hot.push(source.clone());
        } else {
            cold.push(source.clone());
        }
    }
    // A renamed or removed file would drop out of the hot unit unseen.
    if hot.len() < HOT.len() {
        for name in HOT {
            if !hot.iter().any(|s| relative(s, src) == Path::new(name)) {
                fail(&format!("build.rs names src/{} as hot, but there is no such file", name));
            }
        }
    }
    let mut units = Vec::new();
    for (members, opt) in [(hot, toolchain.opt_flags(true)), (cold, toolchain.opt_flags(false))] {
        if members.is_empty() {
            continue;
        }
        let k = units.len();
        let mut text = String::new();
        for m in &members {
            text.push_str("#include \"");
            for c in m.to_string_lossy().chars() {
                text.push(if c == '\\' { '/' } else { c });
            }
            text.push_str("\"\n");
        }
        let unit = Unit {
            source: obj_dir.join(format!("unit{}.cpp", k)),
            object: obj_dir.join(format!("unit{}.{}", k, toolchain.object_ext)),
            log: obj_dir.join(format!("unit{}.log", k)),
            opt,
            members,
        };
        if let Err(e) = fs::write(&unit.source, text) {
            fail_on("cannot write", &unit.source, e);
        }
        units.push(unit);
    }
    units
}

/// Compiles the units, up to NUM_JOBS at a time (cargo's share of the
/// machine for this script), starting the next as soon as any ends. Their
/// output goes to files, so a chatty compiler never blocks on a pipe. The
/// first that fails ends the build with the compiler's own messages and
/// the command.
fn compile_all(toolchain: &Toolchain, units: &[Unit]) {
    let workers = env::var("NUM_JOBS").ok().and_then(|n| n.parse::<usize>().ok()).unwrap_or(1).max(1);
    let mut running: Vec<(&Unit, Child, Command)> = Vec::new();
    let mut next = units.iter();
    loop {
        while running.len() < workers {
            let unit = match next.next() {
                Some(unit) => unit,
                None => break,
            };
            let mut cmd = toolchain.compile_command(unit);
            let log = match fs::File::create(&unit.log) {
                Ok(log) => log,
                Err(e) => fail_on("cannot create", &unit.log, e),
            };
            let log2 = match log.try_clone() {
                Ok(log2) => log2,
                Err(e) => fail_on("cannot share", &unit.log, e),
            };
            cmd.stdout(log).stderr(log2);
            let child = spawn(&mut cmd, &toolchain.cxx, "CXX", &toolchain.target, "a C++20 compiler");
            running.push((unit, child, cmd));
        }
        if running.is_empty() {
            return;
        }
        let (i, status) = wait_any(&mut running);
        let (unit, _, cmd) = running.remove(i);
        let _ = io::stderr().write_all(&fs::read(&unit.log).unwrap_or_default());
        if !status.success() {
            for (_, mut other, _) in running {
                let _ = other.kill();
                let _ = other.wait();
            }
            let src = toolchain.src.as_path();
            let mut members = String::new();
            for m in &unit.members {
                if !members.is_empty() {
                    members.push_str(", ");
                }
                members.push_str(&relative(m, src).to_string_lossy());
            }
            fail(&format!(
                "compiling the C++ core failed: {:?}\n\
                 (the unit includes {} of src/; names in anonymous namespaces must differ between them)",
                cmd, members
            ));
        }
    }
}

/// The index and status of the first of `running` to end.
fn wait_any(running: &mut [(&Unit, Child, Command)]) -> (usize, ExitStatus) {
    loop {
        for (i, (_, child, cmd)) in running.iter_mut().enumerate() {
            match child.try_wait() {
                Ok(Some(status)) => return (i, status),
                Ok(None) => {}
                Err(e) => fail(&format!("cannot wait for {:?}: {}", cmd, e)),
            }
        }
        thread::sleep(Duration::from_millis(5));
    }
}
