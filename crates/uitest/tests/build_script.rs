//! What build.rs does with a user's environment: which compiler, flags and
//! archiver it takes, what it says when the C++ does not compile or no
//! compiler is found. Each test builds a copy of the crate in a scratch
//! directory; fake tools (shell scripts that log their arguments) keep the
//! builds short.
#![cfg(unix)]

mod scratch;

use scratch::{cargo, Scratch};
use std::env;
use std::fs;
use std::path::{Path, PathBuf};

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
        // First the question which compiler it is (g++ takes flags that
        // clang++ rejects), then the units, through the launcher alike.
        let launched: Vec<&str> = log.lines().filter(|l| l.starts_with("launcher ")).collect();
        assert_eq!(launched.first().copied(), Some(format!("launcher {} --version", compiler).as_str()), "{}", log);
        assert!(launched.get(1).map_or(false, |l| l.starts_with(&format!("launcher {} -std=c++20", compiler))), "{}", log);
        let compiled = log.lines().find(|l| l.starts_with("cxx -std=")).expect("the launcher ran the compiler");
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
