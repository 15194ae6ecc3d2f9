#!/usr/bin/env python3
"""Writes two crates that type-check the same code: `with_macros` invokes the
macros 1,000 times, `expanded` holds the expansion of every invocation in its
place (made by the command-line expander). Comparing `cargo check` of the two
shows what the macros themselves cost a build.

    gen.py OUT_DIR ZV_EXPAND [COUNT]
"""
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Lints stay off in both crates: rustc reports no lint inside an expansion
# from another crate, so with lints on the twin alone would pay for
# rendering hundreds of warnings.
PRELUDE = """\
#![allow(warnings)]
use zorvane::stream::Stream;

pub async fn val(x: u64) -> u64 { x }
pub async fn ok(x: u64) -> Result<u64, String> { Ok(x) }
"""

# The realistic mix, out of every 20 invocations.
MIX = ["join"] * 5 + ["try_join"] * 3 + ["select"] * 4 + ["select_biased"] * 2 + ["stream_select"] * 3 + ["test"] * 3


def size_for(i):
    # 2 to 20 futures, cases or streams, small sizes more common.
    return [2, 3, 2, 4, 5, 3, 2, 8, 6, 2, 3, 12, 4, 2, 20, 3, 5, 2, 10, 16][i % 20]


def invocation(kind, i, n):
    """(wrapper text around the invocation, macro name, invocation tokens)."""
    if kind == "join":
        args = ", ".join(f"val({k})" for k in range(n))
        body = " + ".join(f"r.{k}" for k in range(n))
        return (f"pub async fn join_{i}() -> u64 {{ let r = @@; {body} }}\n", "join", args)
    if kind == "try_join":
        args = ", ".join(f"ok({k})" for k in range(n))
        body = " + ".join(f"r.{k}" for k in range(n))
        return (f"pub async fn try_join_{i}() -> Result<u64, String> {{ let r = @@?; Ok({body}) }}\n", "try_join", args)
    if kind in ("select", "select_biased"):
        cases = [f"v{k} = zorvane::future::ready({k}u64) => v{k} + {i}," for k in range(n)]
        if i % 3 == 0:
            cases.append("complete => 0,")
        if i % 4 == 1:
            cases.append("default => 1,")
        return (f"pub async fn {kind}_{i}() -> u64 {{ @@ }}\n", kind, " ".join(cases))
    if kind == "stream_select":
        args = ", ".join(f"zorvane::stream::iter(vec![{k}u64, {i}])" for k in range(n))
        return (f"pub fn stream_select_{i}() -> impl Stream<Item = u64> {{ @@ }}\n", "stream_select", args)
    if kind == "test":
        stmts = " ".join(f"let x{k} = val({k}).await; assert_eq!(x{k}, {k});" for k in range(n))
        item = f"async fn test_{i}() {{ {stmts} }}"
        return ("@@\n", "test", item)
    raise ValueError(kind)


def macro_call(name, tokens):
    if name == "test":
        return f"#[zorvane_test::test] {tokens}"
    return f"zorvane::{name}!({tokens})"


def expand(zv_expand, name, tokens):
    cmd = [zv_expand, name] + (["", tokens] if name == "test" else [tokens])
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout.strip()
    if name == "test":
        return out
    # The wrapper macro's own scope: the support crate under its private name.
    return f"{{ use ::zorvane as __zorvane_crate; {out} }}"


def write_crate(path, name, body):
    os.makedirs(os.path.join(path, "src"), exist_ok=True)
    with open(os.path.join(path, "Cargo.toml"), "w") as f:
        f.write(f"""[package]
name = "{name}"
version = "0.1.0"
edition = "2021"
publish = false

[dependencies]
zorvane = {{ path = "{ROOT}/crates/zorvane" }}
zorvane_test = {{ path = "{ROOT}/crates/zorvane_test" }}

[workspace]
""")
    with open(os.path.join(path, "src", "lib.rs"), "w") as f:
        f.write(body)


def main():
    out_dir, zv_expand = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    with_macros, expanded = [PRELUDE], [PRELUDE]
    for i in range(count):
        kind = MIX[i % len(MIX)]
        wrapper, name, tokens = invocation(kind, i, size_for(i))
        with_macros.append(wrapper.replace("@@", macro_call(name, tokens)))
        expanded.append(wrapper.replace("@@", expand(zv_expand, name, tokens)))
    write_crate(os.path.join(out_dir, "with_macros"), "bench_with_macros", "".join(with_macros))
    write_crate(os.path.join(out_dir, "expanded"), "bench_expanded", "".join(expanded))
    print(f"wrote {count} invocations to {out_dir}/with_macros and {out_dir}/expanded")


if __name__ == "__main__":
    main()
