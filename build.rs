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
use std::process::{Command, Output};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::thread;
use std::time::SystemTime;

const LIB_NAME: &str = "zorvane_macro_core";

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

    let mut jobs = Vec::new();
    let mut objects = Vec::new();
    for source in &sources {
        let rel = source.strip_prefix(&src).expect("sources lie under src");
        let object = obj_dir.join(rel).with_extension(toolchain.object_ext);
        let fresh = same_command
            && match (mtime(&object), mtime(source)) {
                (Some(obj), Some(srct)) => obj > srct && newest_header.map_or(true, |h| obj > h),
                _ => false,
            };
        if !fresh {
            jobs.push((source.clone(), object.clone()));
        }
        objects.push(object);
    }

    if !jobs.is_empty() {
        // Written only after every object is built, so a failed build is
        // never mistaken for an up-to-date one.
        let _ = fs::remove_file(&stamp_path);
        compile_all(&toolchain, &jobs);
        fs::write(&stamp_path, &stamp).unwrap_or_else(|e| fail(&format!("cannot write {}: {}", stamp_path.display(), e)));
    }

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

/// Compiles every job on up to NUM_JOBS threads; stops at the first failure.
fn compile_all(toolchain: &Toolchain, jobs: &[(PathBuf, PathBuf)]) {
    let workers = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse::<usize>().ok())
        .or_else(|| thread::available_parallelism().ok().map(|n| n.get()))
        .unwrap_or(1)
        .max(1)
        .min(jobs.len());
    let next = AtomicUsize::new(0);
    let failures: Mutex<Vec<String>> = Mutex::new(Vec::new());
    thread::scope(|scope| {
        for _ in 0..workers {
            scope.spawn(|| loop {
                if !failures.lock().unwrap().is_empty() {
                    return;
                }
                let i = next.fetch_add(1, Ordering::SeqCst);
                let (source, object) = match jobs.get(i) {
                    Some(job) => job,
                    None => return,
                };
                if let Some(dir) = object.parent() {
                    let _ = fs::create_dir_all(dir);
                }
                // A half-written object must not look up to date next time.
                let _ = fs::remove_file(object);
                let mut cmd = toolchain.compile_command(source, object);
                let result = cmd.output();
                let mut failed = failures.lock().unwrap();
                match result {
                    Ok(output) => {
                        report(&output);
                        if !output.status.success() {
                            failed.push(format!("compiling {} failed: {:?}", source.display(), cmd));
                        }
                    }
                    Err(e) => failed.push(format!(
                        "cannot run {:?}: {} (a C++20 compiler is needed: install one, or name it in CXX)",
                        cmd, e
                    )),
                }
            });
        }
    });
    let failed = failures.into_inner().unwrap();
    if !failed.is_empty() {
        fail(&failed.join("\n"));
    }
}
