// Compiles the C++ core under src/ into a static library for the proc-macro
// crate. std only: users of the macros must not need any other crate.
//
// The core is always optimised: macros run inside every build of their
// users, debug builds included.

use std::env;
use std::ffi::OsString;
use std::fs;
use std::io::{self, Write};
use std::path::{Path, PathBuf};
use std::process::{Child, Command, Output, Stdio};
use std::thread;
use std::time::SystemTime;

const LIB_NAME: &str = "zorvane_macro_core";

/// Sources that only the tools and tests need (under src/): rustc hands
/// the macros tokens, never source text.
const NOT_IN_LIBRARY: &[&str] = &["core/lexer.cpp"];

fn main() {
    let root = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR is set by cargo"));
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR is set by cargo"));
    let target = env::var("TARGET").unwrap_or_default();
    let src = root.join("src");

    let mut sources = Vec::new();
    let mut headers = Vec::new();
    let mut dirs = Vec::new();
    walk(&src, &mut sources, &mut headers, &mut dirs);
    sources.sort();
    headers.sort();
    dirs.sort();

    // The directories make cargo see files that are added or removed.
    for path in dirs.iter().chain(sources.iter()).chain(headers.iter()) {
        println!("cargo:rerun-if-changed={}", path.display());
    }
    println!("cargo:rerun-if-changed=build.rs");
    for var in ["CXX", "CXXFLAGS", "AR", "CARGO_CFG_TARGET_FEATURE"] {
        println!("cargo:rerun-if-env-changed={}", var);
    }
    // Tests that load the built library into rustc need the very compiler
    // that built it.
    if let Ok(rustc) = env::var("RUSTC") {
        println!("cargo:rustc-env=ZORVANE_MACRO_RUSTC={}", rustc);
    }

    let toolchain = Toolchain::detect(&target, &src);
    let obj_dir = out_dir.join("obj");
    fs::create_dir_all(&obj_dir).unwrap_or_else(|e| fail(&format!("cannot create {}: {}", obj_dir.display(), e)));

    // A change of compiler or flags makes every object stale, whatever the
    // file times say.
    let stamp_path = obj_dir.join("command.txt");
    let stamp = toolchain.describe();
    let same_command = fs::read_to_string(&stamp_path).map(|s| s == stamp).unwrap_or(false);
    let newest_header = headers.iter().filter_map(|h| mtime(h)).max();

    // Sources are compiled in a few translation units, one per worker, each
    // including several files: the standard headers are then parsed a few
    // times instead of once per file, which is most of a clean build.
    let lib_sources: Vec<PathBuf> = sources
        .iter()
        .filter(|s| !NOT_IN_LIBRARY.iter().any(|n| s.strip_prefix(&src).map_or(false, |r| r == Path::new(n))))
        .cloned()
        .collect();
    let units = plan_units(&lib_sources, &out_dir, &obj_dir, toolchain.object_ext, worker_count());
    let stale: Vec<&Unit> = units
        .iter()
        .filter(|u| {
            !(same_command
                && mtime(&u.object).map_or(false, |obj| {
                    newest_header.map_or(true, |h| obj > h)
                        && mtime(&u.source).map_or(false, |t| obj > t)
                        && u.members.iter().all(|m| mtime(m).map_or(false, |t| obj > t))
                }))
        })
        .collect();

    let mut objects: Vec<PathBuf> = units.iter().map(|u| u.object.clone()).collect();
    if !stale.is_empty() {
        // Written only after every object is built, so a failed build is
        // never mistaken for an up-to-date one.
        let _ = fs::remove_file(&stamp_path);
        let jobs: Vec<(PathBuf, PathBuf)> = stale.iter().map(|u| (u.source.clone(), u.object.clone())).collect();
        let failed = compile_all(&toolchain, &jobs, Failure::Quiet);
        if !failed.is_empty() {
            // Two files of a unit define the same internal name. The build
            // still works, file by file, only slower.
            let mut singles = Vec::new();
            for &i in &failed {
                let unit = stale[i];
                println!(
                    "cargo:warning={} did not compile as one translation unit; compiling its files one by one \
                     (names in anonymous namespaces must differ between files)",
                    unit.source.display()
                );
                objects.retain(|o| o != &unit.object);
                for member in &unit.members {
                    let rel = member.strip_prefix(&src).expect("sources lie under src");
                    let object = obj_dir.join("single").join(rel).with_extension(toolchain.object_ext);
                    singles.push((member.clone(), object.clone()));
                    objects.push(object);
                }
            }
            compile_all(&toolchain, &singles, Failure::Fatal);
        }
        fs::write(&stamp_path, &stamp).unwrap_or_else(|e| fail(&format!("cannot write {}: {}", stamp_path.display(), e)));
    }
    let jobs = stale;

    let archive = out_dir.join(toolchain.archive_name());
    let archive_fresh = jobs.is_empty() && {
        let a = mtime(&archive);
        a.is_some() && objects.iter().all(|o| mtime(o).map_or(false, |t| Some(t) <= a))
    };
    if !archive_fresh {
        toolchain.archive(&archive, &objects);
    }

    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static={}", LIB_NAME);
    if let Some(runtime) = toolchain.runtime {
        println!("cargo:rustc-link-lib=dylib={}", runtime);
    }
}

/// Collects .cpp sources, headers and every directory below `dir`.
fn walk(dir: &Path, sources: &mut Vec<PathBuf>, headers: &mut Vec<PathBuf>, dirs: &mut Vec<PathBuf>) {
    let mut pending = vec![dir.to_path_buf()];
    while let Some(d) = pending.pop() {
        let entries = fs::read_dir(&d).unwrap_or_else(|e| fail(&format!("cannot read {}: {}", d.display(), e)));
        dirs.push(d);
        for entry in entries {
            let path = entry.unwrap_or_else(|e| fail(&format!("cannot list a directory: {}", e))).path();
            if path.is_dir() {
                pending.push(path);
                continue;
            }
            match path.extension().and_then(|e| e.to_str()) {
                Some("cpp") => sources.push(path),
                Some("h") | Some("hpp") | Some("inc") => headers.push(path),
                _ => {}
            }
        }
    }
}

fn mtime(path: &Path) -> Option<SystemTime> {
    fs::metadata(path).and_then(|m| m.modified()).ok()
}

fn fail(message: &str) -> ! {
    eprintln!("error: {}", message);
    panic!("building the C++ core failed: {}", message);
}

/// The compiler, archiver and flags for one target.
struct Toolchain {
    msvc: bool,
    cxx: Vec<OsString>,
    ar: Vec<OsString>,
    flags: Vec<OsString>,
    object_ext: &'static str,
    runtime: Option<&'static str>,
}

impl Toolchain {
    /// Three families: MSVC targets take cl.exe-style flags (cl.exe itself,
    /// or clang-cl through CXX) and lib.exe; Apple targets take clang with
    /// libc++; everything else a GCC-style driver (g++ or clang++) with
    /// libstdc++, or libc++ when CXXFLAGS ask for it.
    fn detect(target: &str, src: &Path) -> Toolchain {
        let msvc = target.contains("msvc");
        let cxx = command_from_env("CXX", if msvc { "cl.exe" } else { "c++" });
        let ar = command_from_env("AR", if msvc { "lib.exe" } else { "ar" });
        let mut flags: Vec<OsString> = if msvc {
            // The C runtime must match the one rustc links: static only
            // when the target feature says so.
            let crt_static = env::var("CARGO_CFG_TARGET_FEATURE")
                .map_or(false, |features| features.split(',').any(|f| f == "crt-static"));
            let crt = if crt_static { "/MT" } else { "/MD" };
            vec!["/nologo".into(), "/std:c++20".into(), "/O2".into(), "/EHsc".into(), "/utf-8".into(), crt.into()]
        } else {
            vec!["-std=c++20".into(), "-O2".into(), "-fPIC".into()]
        };
        let mut include = OsString::from(if msvc { "/I" } else { "-I" });
        include.push(src.as_os_str());
        flags.push(include);
        // Appended, so that they can override the defaults above.
        let extra: Vec<String> = env::var("CXXFLAGS")
            .unwrap_or_default()
            .split_whitespace()
            .map(|s| s.to_string())
            .collect();
        let libcxx = extra.iter().any(|f| f == "-stdlib=libc++");
        flags.extend(extra.into_iter().map(OsString::from));
        let runtime = if msvc {
            None // cl.exe names its runtime in the objects themselves
        } else if target.contains("apple") || libcxx {
            Some("c++")
        } else {
            Some("stdc++")
        };
        Toolchain { msvc, cxx, ar, flags, object_ext: if msvc { "obj" } else { "o" }, runtime }
    }

    fn describe(&self) -> String {
        let mut s = String::new();
        for part in self.cxx.iter().chain(self.flags.iter()).chain(self.ar.iter()) {
            s.push_str(&part.to_string_lossy());
            s.push('\n');
        }
        s
    }

    fn archive_name(&self) -> String {
        if self.msvc {
            format!("{}.lib", LIB_NAME)
        } else {
            format!("lib{}.a", LIB_NAME)
        }
    }

    fn compile_command(&self, source: &Path, object: &Path) -> Command {
        let mut cmd = Command::new(&self.cxx[0]);
        cmd.args(&self.cxx[1..]).args(&self.flags);
        if self.msvc {
            let mut fo = OsString::from("/Fo");
            fo.push(object.as_os_str());
            cmd.arg("/c").arg(source).arg(fo);
        } else {
            cmd.arg("-c").arg(source).arg("-o").arg(object);
        }
        cmd
    }

    fn archive(&self, archive: &Path, objects: &[PathBuf]) {
        // A fresh archive, so that objects of deleted sources do not linger.
        let _ = fs::remove_file(archive);
        let mut cmd = Command::new(&self.ar[0]);
        cmd.args(&self.ar[1..]);
        if self.msvc {
            let mut out = OsString::from("/OUT:");
            out.push(archive.as_os_str());
            cmd.arg("/nologo").arg(out);
        } else {
            cmd.arg("crs").arg(archive);
        }
        cmd.args(objects);
        let output = cmd
            .output()
            .unwrap_or_else(|e| fail(&format!("cannot run {:?}: {} (name the archiver in AR)", cmd, e)));
        if !output.status.success() {
            report(&output);
            fail(&format!("the archiver failed: {:?}", cmd));
        }
    }
}

/// A command from an environment variable that may hold a wrapper and
/// arguments, as in `CXX="ccache g++"`.
fn command_from_env(var: &str, default: &str) -> Vec<OsString> {
    let words: Vec<OsString> = match env::var(var) {
        Ok(v) => v.split_whitespace().map(OsString::from).collect(),
        Err(_) => Vec::new(),
    };
    if words.is_empty() {
        vec![OsString::from(default)]
    } else {
        words
    }
}

fn report(output: &Output) {
    let _ = io::stderr().write_all(&output.stdout);
    let _ = io::stderr().write_all(&output.stderr);
}

/// Workers for the C++ compiler: cargo's job count.
fn worker_count() -> usize {
    env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse::<usize>().ok())
        .or_else(|| thread::available_parallelism().ok().map(|n| n.get()))
        .unwrap_or(1)
        .max(1)
}

/// A translation unit that includes `members`, and its object.
struct Unit {
    source: PathBuf,
    object: PathBuf,
    members: Vec<PathBuf>,
}

/// Spreads the sources over at most `count` units of about equal size,
/// largest first into the lightest unit; writes each unit's source (only
/// when it changes, so that its time says when its member list did).
fn plan_units(sources: &[PathBuf], out_dir: &Path, obj_dir: &Path, object_ext: &str, count: usize) -> Vec<Unit> {
    let count = count.min(sources.len()).max(1);
    let mut by_size: Vec<(u64, &PathBuf)> =
        sources.iter().map(|s| (fs::metadata(s).map(|m| m.len()).unwrap_or(0), s)).collect();
    by_size.sort_by(|a, b| b.0.cmp(&a.0).then_with(|| a.1.cmp(b.1)));
    let mut bins: Vec<(u64, Vec<PathBuf>)> = vec![(0, Vec::new()); count];
    for (size, source) in by_size {
        let lightest = bins.iter_mut().min_by_key(|b| b.0).expect("at least one unit");
        lightest.0 += size;
        lightest.1.push(source.clone());
    }
    let unit_dir = out_dir.join("units");
    fs::create_dir_all(&unit_dir).unwrap_or_else(|e| fail(&format!("cannot create {}: {}", unit_dir.display(), e)));
    let mut units = Vec::new();
    for (k, (_, mut members)) in bins.into_iter().enumerate() {
        members.sort();
        let mut text = String::new();
        for m in &members {
            text.push_str(&format!("#include \"{}\"\n", m.to_string_lossy().replace('\\', "/")));
        }
        let source = unit_dir.join(format!("unit{}.cpp", k));
        if fs::read_to_string(&source).map_or(true, |old| old != text) {
            fs::write(&source, &text).unwrap_or_else(|e| fail(&format!("cannot write {}: {}", source.display(), e)));
        }
        let object = obj_dir.join(format!("unit{}.{}", k, object_ext));
        units.push(Unit { source, object, members });
    }
    units
}

/// What a failed compile means.
#[derive(Clone, Copy, PartialEq)]
enum Failure {
    /// The build stops with the compiler's messages.
    Fatal,
    /// The caller tries another way; the messages are dropped.
    Quiet,
}

/// Compiles every job, up to NUM_JOBS at a time. Returns the indices of the
/// jobs that failed (none for Failure::Fatal: the build stops at the first
/// failure instead). Child processes, not threads: less for rustc to
/// compile in this script, which every clean build waits for.
fn compile_all(toolchain: &Toolchain, jobs: &[(PathBuf, PathBuf)], on_failure: Failure) -> Vec<usize> {
    let workers = worker_count();
    let mut failed_jobs = Vec::new();
    let mut running: Vec<(usize, Child, String)> = Vec::new(); // in start order
    let mut next = 0;
    while next < jobs.len() || !running.is_empty() {
        while next < jobs.len() && running.len() < workers {
            let (source, object) = &jobs[next];
            if let Some(dir) = object.parent() {
                let _ = fs::create_dir_all(dir);
            }
            // A half-written object must not look up to date next time.
            let _ = fs::remove_file(object);
            let mut cmd = toolchain.compile_command(source, object);
            cmd.stdout(Stdio::piped()).stderr(Stdio::piped());
            let what = format!("{:?}", cmd);
            match cmd.spawn() {
                Ok(child) => running.push((next, child, what)),
                Err(e) => {
                    stop(running);
                    fail(&format!(
                        "cannot run {}: {} (a C++20 compiler is needed: install one, or name it in CXX)",
                        what, e
                    ))
                }
            }
            next += 1;
        }
        // The oldest first; the others wait at worst on a full pipe.
        let (i, child, what) = running.remove(0);
        let output = match child.wait_with_output() {
            Ok(output) => output,
            Err(e) => {
                stop(running);
                fail(&format!("cannot wait for {}: {}", what, e))
            }
        };
        if output.status.success() {
            report(&output);
        } else if on_failure == Failure::Quiet {
            failed_jobs.push(i);
        } else {
            report(&output);
            stop(running);
            fail(&format!("compiling {} failed: {}", jobs[i].0.display(), what));
        }
    }
    failed_jobs.sort();
    failed_jobs
}

fn stop(running: Vec<(usize, Child, String)>) {
    for (_, mut child, _) in running {
        let _ = child.kill();
        let _ = child.wait();
    }
}
