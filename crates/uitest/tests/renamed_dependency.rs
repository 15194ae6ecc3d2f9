//! The test attribute names its crate `::zorvane_test`: a user crate that
//! renames the dependency fails, and one `extern crate … as zorvane_test`
//! at its root brings the name back; `zorvane` itself may be renamed.
//! Built with cargo, since the renames live in the manifest.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, Stdio};

const TEST: &str = "pub async fn both() -> (u8, u8) {\n    z::join!(async { 1 }, async { 2 })\n}\n\n\
                    #[cfg(test)]\nmod tests {\n    #[checks::test]\n    async fn runs() {\n        \
                    assert_eq!(super::both().await, (1, 2));\n    }\n}\n";

#[test]
fn a_renamed_zorvane_test_needs_its_name_back_at_the_crate_root() {
    let base = option_env!("CARGO_TARGET_TMPDIR").map_or_else(env::temp_dir, PathBuf::from);
    let dir = base.join(format!("renamed-dependency-{}", std::process::id()));
    let _ = fs::remove_dir_all(&dir);
    fs::create_dir_all(dir.join("src")).unwrap();
    let crates = Path::new(env!("CARGO_MANIFEST_DIR")).join("..");
    fs::write(
        dir.join("Cargo.toml"),
        format!(
            "[package]\nname = \"renamed\"\nversion = \"0.1.0\"\nedition = \"2021\"\n\n\
             [dependencies]\nz = {{ package = \"zorvane\", path = {:?} }}\n\n\
             [dev-dependencies]\nchecks = {{ package = \"zorvane_test\", path = {:?} }}\n\n[workspace]\n",
            crates.join("zorvane").display().to_string(),
            crates.join("zorvane_test").display().to_string()
        ),
    )
    .unwrap();
    let test = |lib: &str| {
        fs::write(dir.join("src/lib.rs"), lib).unwrap();
        let out = Command::new(env::var("CARGO").unwrap_or_else(|_| "cargo".to_string()))
            .args(["test", "--offline", "-q"])
            .current_dir(&dir)
            .stdin(Stdio::null())
            .env("CARGO_TARGET_DIR", dir.join("target"))
            .output()
            .unwrap();
        let text = format!("{}{}", String::from_utf8_lossy(&out.stdout), String::from_utf8_lossy(&out.stderr));
        (out.status.success(), text)
    };

    let (ok, out) = test(TEST);
    assert!(!ok && out.contains("zorvane_test"), "{}", out);
    let (ok, out) = test(&format!("#[cfg(test)]\nextern crate checks as zorvane_test;\n{}", TEST));
    assert!(ok && out.contains("1 passed"), "{}", out);
    let _ = fs::remove_dir_all(&dir);
}
