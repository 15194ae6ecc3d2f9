//! What build.rs does with a user's environment: which compiler, flags and
//! archiver it takes, what it says when the C++ does not compile or no
//! compiler is found. Each test builds a copy of the crate in a scratch
//! directory; fake tools (shell scripts that log their arguments) keep the
//! builds short.
#![cfg(unix)]

use std::env;
use std::fs;
use std::os::unix::fs::PermissionsExt;
use std::path::{Path, PathBuf};
use std::process::{Command, Stdio};

/// Every variable build.rs reads for its tools, for the host triple.
fn tool_vars(host: &str) -> Vec<String> {
    let mut vars = Vec::new();
    for var in ["CXX", "CXXFLAGS", "AR"] {
        vars.push(format!("{}_{}", var, host));
        vars.push(format!("{}_{}", var, host.replace('-', "_")));
        vars.push(format!("HOST_{}", var));
        vars.push(var.to_string());
    }
    vars
}

struct Scratch {
    dir: PathBuf,
    host: String,
}

impl Scratch {
    /// A copy of the crate (manifest, build.rs, src/) of its own, so that
    /// nothing here touches the repository's build.
    fn new(name: &str) -> Scratch {
        let root = Path::new(env!("CARGO_MANIFEST_DIR")).join("../..");
        let base = option_env!("CARGO_TARGET_TMPDIR").map_or_else(env::temp_dir, PathBuf::from);
        let dir = base.join(format!("build-script-{}-{}", name, std::process::id()));
        let _ = fs::remove_dir_all(&dir);
        copy_dir(&root.join("src"), &dir.join("crate/src"));
        fs::copy(root.join("build.rs"), dir.join("crate/build.rs")).unwrap();
        let manifest = fs::read_to_string(root.join("Cargo.toml")).unwrap();
        // The package and its library, without the repository's test-only
        // dependencies and workspace.
        let package = manifest.split("\n[dev-dependencies]").next().unwrap();
        let package = package.split("\n[workspace]").next().unwrap();
        fs::write(dir.join("crate/Cargo.toml"), format!("{}\n[workspace]\n", package)).unwrap();
        fs::create_dir_all(dir.join("bin")).unwrap();
        let out = Command::new(cargo()).arg("-vV").stdin(Stdio::null()).output().unwrap();
        let host = String::from_utf8_lossy(&out.stdout)
            .lines()
            .find_map(|l| l.strip_prefix("host: ").map(str::to_string))
            .expect("cargo -vV names the host");
        Scratch { dir, host }
    }

    /// A script in the scratch `bin/` that appends `NAME ARGS…` to
    /// `tools.log`, then runs `then` (a shell command).
    fn tool(&self, name: &str, then: &str) -> String {
        let path = self.dir.join("bin").join(name);
        let log = self.dir.join("tools.log");
        fs::write(&path, format!("#!/bin/sh\necho \"{} $*\" >> '{}'\n{}\n", name, log.display(), then)).unwrap();
        fs::set_permissions(&path, fs::Permissions::from_mode(0o755)).unwrap();
        path.display().to_string()
    }

    /// Appends `text` to a source file of the copy (a path under `src/`).
    fn append(&self, file: &str, text: &str) {
        let path = self.dir.join("crate/src").join(file);
        let mut source = fs::read_to_string(&path).unwrap();
        source.push_str(text);
        fs::write(&path, source).unwrap();
    }

    fn log(&self) -> String {
        fs::read_to_string(self.dir.join("tools.log")).unwrap_or_default()
    }

    /// `cargo build` of the copy with these variables (and none of the
    /// caller's tool variables); success and everything cargo printed.
    /// Verbose (`-vv`) shows each command, and echoes the build script's
    /// output a second time when it fails.
    fn build(&self, verbose: bool, vars: &[(String, String)]) -> (bool, String) {
        let _ = fs::remove_file(self.dir.join("tools.log"));
        let mut cmd = Command::new(cargo());
        cmd.args(["build", "--offline"]).current_dir(self.dir.join("crate"));
        if verbose {
            cmd.arg("-vv");
        }
        // cargo's probe of rustc reads a program from stdin.
        cmd.env("CARGO_TARGET_DIR", self.dir.join("target")).stdin(Stdio::null());
        for var in tool_vars(&self.host) {
            cmd.env_remove(var);
        }
        for (name, value) in vars {
            cmd.env(name, value);
        }
        let out = cmd.output().unwrap();
        let text = format!("{}{}", String::from_utf8_lossy(&out.stdout), String::from_utf8_lossy(&out.stderr));
        (out.status.success(), text)
    }
}

impl Drop for Scratch {
    fn drop(&mut self) {
        if !std::thread::panicking() {
            let _ = fs::remove_dir_all(&self.dir);
        }
    }
}

fn cargo() -> String {
    env::var("CARGO").unwrap_or_else(|_| "cargo".to_string())
}

fn copy_dir(from: &Path, to: &Path) {
    fs::create_dir_all(to).unwrap();
    for entry in fs::read_dir(from).unwrap() {
        let path = entry.unwrap().path();
        let dest = to.join(path.file_name().unwrap());
        if path.is_dir() {
            copy_dir(&path, &dest);
        } else {
            fs::copy(&path, &dest).unwrap();
        }
    }
}

#[test]
fn tools_and_flags_come_from_the_first_variable_set_in_the_shared_order() {
    let s = Scratch::new("lookup");
    let host = s.host.clone();
    let names = |var: &str| {
        [
            format!("{}_{}", var, host),
            format!("{}_{}", var, host.replace('-', "_")),
            format!("HOST_{}", var),
            var.to_string(),
        ]
    };
    // The compiler: each of the four variables set together with every one
    // after it wins over them. Each fake compiler fails at once.
    let cxx = names("CXX");
    for first in 0..cxx.len() {
        let vars: Vec<(String, String)> =
            (first..cxx.len()).map(|i| (cxx[i].clone(), s.tool(&format!("cxx{}", i), "exit 1"))).collect();
        let (ok, out) = s.build(true, &vars);
        assert!(!ok);
        let log = s.log();
        assert!(log.lines().all(|l| l.starts_with(&format!("cxx{} ", first))), "{} wins:\n{}", cxx[first], log);
        // -vv shows the command, and the error names it.
        assert!(out.contains(&format!("running: \"{}\"", vars[0].1)), "{}", out);
        assert!(out.contains("compiling the C++ core failed"), "{}", out);
    }

    // Flags in the same order, after the crate's own; a launcher in front
    // of the compiler runs it.
    let compiler = s.tool("cxx", "exit 1");
    let launcher = s.tool("launcher", "exec \"$@\"");
    let flags = names("CXXFLAGS");
    for first in 0..flags.len() {
        let mut vars = vec![("CXX".to_string(), format!("{} {}", launcher, compiler))];
        vars.extend((first..flags.len()).map(|i| (flags[i].clone(), format!("-DFLAG{}", i))));
        let (ok, _) = s.build(true, &vars);
        assert!(!ok);
        let log = s.log();
        let launched = log.lines().find(|l| l.starts_with("launcher ")).expect("the launcher ran");
        assert!(launched.starts_with(&format!("launcher {} -std=c++20", compiler)), "{}", log);
        let compiled = log.lines().find(|l| l.starts_with("cxx ")).expect("the launcher ran the compiler");
        assert!(compiled.contains(&format!("-DFLAG{} ", first)), "{} wins:\n{}", flags[first], log);
        // After the unit's optimisation level, so that CXXFLAGS=-O0 wins.
        let opt = compiled.find(" -O").expect("an optimisation level");
        assert!(opt < compiled.find("-DFLAG").unwrap(), "{}", log);
        for other in first + 1..flags.len() {
            assert!(!compiled.contains(&format!("-DFLAG{}", other)), "{}", log);
        }
    }

    // The archiver, after a compiler that writes empty objects.
    let writes_object = s.tool("cxx-ok", "while [ $# -gt 1 ]; do shift; done; : > \"$1\"");
    let ar = names("AR");
    for first in 0..ar.len() {
        let mut vars = vec![("CXX".to_string(), writes_object.clone())];
        vars.extend((first..ar.len()).map(|i| (ar[i].clone(), s.tool(&format!("ar{}", i), "exit 1"))));
        let (ok, out) = s.build(true, &vars);
        assert!(!ok);
        let log = s.log();
        let archived: Vec<&str> = log.lines().filter(|l| l.starts_with("ar")).collect();
        assert_eq!(archived.len(), 1, "{}", log);
        assert!(archived[0].starts_with(&format!("ar{} crs ", first)), "{} wins:\n{}", ar[first], log);
        assert!(out.contains("the archiver failed"), "{}", out);
    }
}

#[test]
fn a_compile_error_is_reported_once_with_the_command() {
    let s = Scratch::new("broken");
    s.append("join/join.cpp", "\nzv_broken_marker here;\n");
    let (ok, out) = s.build(false, &[]);
    assert!(!ok, "{}", out);
    // The compiler's own error line, once (g++ and clang++ word it
    // differently, both on the line that names the file).
    let error_lines: Vec<&str> =
        out.lines().filter(|l| l.contains("join.cpp:") && l.contains("error") && l.contains("zv_broken_marker")).collect();
    assert_eq!(error_lines.len(), 1, "{}", out);
    assert_eq!(out.matches("compiling the C++ core failed").count(), 1, "{}", out);
    assert!(out.contains("-std=c++20"), "the command is shown:\n{}", out);
    assert!(!out.lines().any(|l| l.starts_with("warning:")), "no warning before the error:\n{}", out);
}

#[test]
fn warnings_are_shown_and_fail_the_build_only_when_cxxflags_ask() {
    // An unused parameter: -Wextra's, in g++ and clang++ alike.
    let s = Scratch::new("warning");
    s.append("join/join.cpp", "\nvoid zv_warning_marker(int unused_marker) {}\n");
    // A user's build goes on; -vv shows the warning.
    let (ok, out) = s.build(true, &[]);
    assert!(ok, "{}", out);
    assert!(out.lines().any(|l| l.contains("warning:") && l.contains("unused_marker")), "{}", out);
    // CI's: the warning is the error.
    let (ok, out) = s.build(false, &[("CXXFLAGS".to_string(), "-Werror".to_string())]);
    assert!(!ok, "{}", out);
    assert!(out.lines().any(|l| l.contains("error:") && l.contains("unused_marker")), "{}", out);
    assert_eq!(out.matches("compiling the C++ core failed").count(), 1, "{}", out);
}

#[test]
fn a_hot_file_that_is_gone_fails_the_build_by_name() {
    // Else a renamed file would silently leave the -O2 unit.
    let s = Scratch::new("hot-gone");
    fs::remove_file(s.dir.join("crate/src/syntax/cursor.cpp")).unwrap();
    let (ok, out) = s.build(false, &[]);
    assert!(!ok, "{}", out);
    assert_eq!(out.matches("build.rs names src/syntax/cursor.cpp as hot, but there is no such file").count(), 1, "{}", out);
}

#[test]
fn a_missing_compiler_is_one_error_naming_the_variables() {
    let s = Scratch::new("missing");
    let host = s.host.clone();
    let advice = format!("name it in CXX_{}, CXX_{}, HOST_CXX or CXX", host, host.replace('-', "_"));
    // Named in a variable, and the default `c++` on a PATH that lacks it
    // (it keeps `cc`, which links the build script).
    let path_dir = s.dir.join("bin");
    let cc = find_on_path("cc").expect("cc is on PATH");
    std::os::unix::fs::symlink(cc, path_dir.join("cc")).unwrap();
    let rustc = Path::new(&cargo()).with_file_name("rustc");
    let cases = [
        (vec![("CXX".to_string(), "/nonexistent/zv-cxx".to_string())], "cannot run `/nonexistent/zv-cxx` (from CXX)"),
        (
            vec![
                ("PATH".to_string(), path_dir.display().to_string()),
                ("RUSTC".to_string(), rustc.display().to_string()),
            ],
            "cannot run `c++` (from the default)",
        ),
    ];
    for (vars, expected) in &cases {
        let (ok, out) = s.build(false, vars);
        assert!(!ok, "{}", out);
        assert_eq!(out.matches(expected).count(), 1, "{}", out);
        assert_eq!(out.matches(&advice).count(), 1, "{}", out);
        assert_eq!(out.matches("error: cannot run").count(), 1, "{}", out);
    }
}

fn find_on_path(name: &str) -> Option<PathBuf> {
    env::split_paths(&env::var_os("PATH")?).map(|d| d.join(name)).find(|p| p.is_file())
}
