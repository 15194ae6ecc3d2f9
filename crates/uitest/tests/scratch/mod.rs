//! A copy of the crate (manifest, build.rs, src/) in a scratch directory,
//! built with cargo in an environment of the test's choosing, so that
//! nothing touches the repository's build.
#![allow(dead_code)] // each test file uses its own part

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

pub struct Scratch {
    pub dir: PathBuf,
    pub host: String,
}

impl Scratch {
    /// A copy of the crate (manifest, build.rs, src/) of its own, so that
    /// nothing here touches the repository's build.
    pub fn new(name: &str) -> Scratch {
        let root = Path::new(env!("CARGO_MANIFEST_DIR")).join("../..");
        let base = option_env!("CARGO_TARGET_TMPDIR").map_or_else(env::temp_dir, PathBuf::from);
        let dir = base.join(format!("scratch-{}-{}", name, std::process::id()));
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
    pub fn tool(&self, name: &str, then: &str) -> String {
        let path = self.dir.join("bin").join(name);
        let log = self.dir.join("tools.log");
        fs::write(&path, format!("#!/bin/sh\necho \"{} $*\" >> '{}'\n{}\n", name, log.display(), then)).unwrap();
        fs::set_permissions(&path, fs::Permissions::from_mode(0o755)).unwrap();
        path.display().to_string()
    }

    /// Appends `text` to a source file of the copy (a path under `src/`).
    pub fn append(&self, file: &str, text: &str) {
        let path = self.dir.join("crate/src").join(file);
        let mut source = fs::read_to_string(&path).unwrap();
        source.push_str(text);
        fs::write(&path, source).unwrap();
    }

    pub fn log(&self) -> String {
        fs::read_to_string(self.dir.join("tools.log")).unwrap_or_default()
    }

    /// `cargo build` of the copy with these variables (and none of the
    /// caller's tool variables); success and everything cargo printed.
    /// Verbose (`-vv`) shows each command, and echoes the build script's
    /// output a second time when it fails.
    pub fn build(&self, verbose: bool, vars: &[(String, String)]) -> (bool, String) {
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
        // It would win over a RUSTFLAGS given here.
        cmd.env_remove("CARGO_ENCODED_RUSTFLAGS");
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

pub fn cargo() -> String {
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
