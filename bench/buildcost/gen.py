#!/usr/bin/env python3
"""Writes two crates that type-check the same code: `with_macros` invokes the
macros 1,000 times, `expanded` holds the expansion of every invocation in its
place (made by the command-line expander). Comparing `cargo check` of the two
shows what the macros themselves cost a build.

    gen.py OUT_DIR ZV_EXPAND [COUNT] [--floor [RECORD_OUTPUTS]]

With --floor, only the five function-like macros are used, and a third
crate, `floor`, makes each invocation through a proc macro that ignores its
input and hands rustc the precomputed expansion (`TokenStream::from_str`):
the least any proc macro can cost. Its macros come from the generated
proc-macro crate `floor_macros`, built like any dependency. Given the
recorder (build-bench/record_outputs), a fourth crate, `bridged`, goes
through `bridge_macros`: this crate's own bridge (src/bridge.rs) answered by
the core's recorded output buffers, the cost of the bridge without the core.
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
FUNCTION_LIKE = [k for k in MIX if k != "test"]

# The floor's invocations take the path that the support crate's wrappers
# give the real ones: all tokens through a `macro_rules` matcher, the crate
# imported under its private name, then the proc macro.
FLOOR_PRELUDE = PRELUDE + """
macro_rules! floor {
    ($name:ident, $($tokens:tt)*) => {{
        use ::zorvane::{self as __zorvane_crate};
        floor_macros::$name!($($tokens)*)
    }};
}
"""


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


def engine_output(zv_expand, name, tokens):
    cmd = [zv_expand, name] + (["", tokens] if name == "test" else [tokens])
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout.strip()


def in_wrapper_scope(name, out):
    if name == "test":
        return out
    # The wrapper macro's own scope: the support crate under its private name.
    return f"{{ use ::zorvane as __zorvane_crate; {out} }}"


def rust_raw_string(text):
    hashes = "#"
    while f'"{hashes}' in text:
        hashes += "#"
    return f'r{hashes}"{text}"{hashes}'


def write_manifest(path, name, sections):
    """Cargo.toml of a generated package, `sections` after [package]."""
    os.makedirs(os.path.join(path, "src"), exist_ok=True)
    with open(os.path.join(path, "Cargo.toml"), "w") as f:
        f.write(f"""[package]
name = "{name}"
version = "0.1.0"
edition = "2021"
publish = false

{sections}""")


def write_proc_macro_manifest(path, name):
    write_manifest(path, name, "[lib]\nproc-macro = true\n")


def write_floor_macros(path, outputs):
    write_proc_macro_manifest(path, "floor_macros")
    with open(os.path.join(path, "src", "lib.rs"), "w") as f:
        f.write("extern crate proc_macro;\nuse proc_macro::TokenStream;\nuse std::str::FromStr;\n")
        for i, out in enumerate(outputs):
            f.write(f"#[proc_macro]\npub fn e{i}(_: TokenStream) -> TokenStream {{\n"
                    f"    TokenStream::from_str({rust_raw_string(out)}).unwrap()\n}}\n")


def write_bridge_macros(path, record_outputs, calls):
    """`calls`: (macro name, tokens) per invocation, in order."""
    write_proc_macro_manifest(path, "bridge_macros")
    lines = "".join(f"{name}\t{tokens}\n" for name, tokens in calls)
    recorded = subprocess.run([record_outputs], input=lines, check=True, capture_output=True, text=True).stdout
    with open(os.path.join(path, "src", "recorded.rs"), "w") as f:
        f.write(recorded)
    with open(os.path.join(path, "src", "lib.rs"), "w") as f:
        f.write(f"""#![allow(warnings)]
extern crate proc_macro;
#[path = "{ROOT}/src/bridge.rs"]
mod bridge;
mod recorded;
use proc_macro::TokenStream;
use std::cell::Cell;

thread_local! {{ static CURRENT: Cell<usize> = Cell::new(0); }}

// The core's C entry points, answering with the recorded buffer of the
// invocation under way; the buffers are static, so freeing is a no-op.
#[repr(C)]
struct ZvOutput {{ data: *mut u8, len: usize, status: i32 }}
#[no_mangle]
extern "C" fn zv_expand(_: u32, _: *const u8, _: usize) -> ZvOutput {{
    let out = recorded::OUTPUTS[CURRENT.with(|c| c.get())];
    ZvOutput {{ data: out.as_ptr() as *mut u8, len: out.len(), status: 0 }}
}}
#[no_mangle]
extern "C" fn zv_free(_: *mut u8, _: usize) {{}}
""")
        for i in range(len(calls)):
            f.write(f"#[proc_macro]\npub fn e{i}(input: TokenStream) -> TokenStream {{\n"
                    f"    CURRENT.with(|c| c.set({i}));\n    bridge::expand(recorded::IDS[{i}], &[input])\n}}\n")


def write_crate(path, name, body, extra_deps=""):
    """A crate of `body` that uses the support crates, a workspace of its own."""
    write_manifest(path, name, f"""[dependencies]
zorvane = {{ path = "{ROOT}/crates/zorvane" }}
zorvane_test = {{ path = "{ROOT}/crates/zorvane_test" }}
{extra_deps}
[workspace]
""")
    with open(os.path.join(path, "src", "lib.rs"), "w") as f:
        f.write(body)


def main():
    argv = sys.argv[1:]
    floor = "--floor" in argv
    record_outputs = None
    if floor:
        at = argv.index("--floor")
        if at + 1 < len(argv):
            record_outputs = argv[at + 1]
        argv = argv[:at]
    out_dir, zv_expand = argv[0], argv[1]
    count = int(argv[2]) if len(argv) > 2 else 1000
    mix = FUNCTION_LIKE if floor else MIX
    with_macros, expanded, floored, outputs, calls = [PRELUDE], [PRELUDE], [FLOOR_PRELUDE], [], []
    for i in range(count):
        kind = mix[i % len(mix)]
        wrapper, name, tokens = invocation(kind, i, size_for(i))
        out = engine_output(zv_expand, name, tokens)
        with_macros.append(wrapper.replace("@@", macro_call(name, tokens)))
        expanded.append(wrapper.replace("@@", in_wrapper_scope(name, out)))
        floored.append(wrapper.replace("@@", f"floor!(e{i}, {tokens})"))
        outputs.append(out)
        calls.append((name, tokens))
    write_crate(os.path.join(out_dir, "with_macros"), "bench_with_macros", "".join(with_macros))
    write_crate(os.path.join(out_dir, "expanded"), "bench_expanded", "".join(expanded))
    if floor:
        write_floor_macros(os.path.join(out_dir, "floor_macros"), outputs)
        deps = f'floor_macros = {{ path = "{out_dir}/floor_macros" }}\n'
        write_crate(os.path.join(out_dir, "floor"), "bench_floor", "".join(floored), deps)
    if record_outputs:
        write_bridge_macros(os.path.join(out_dir, "bridge_macros"), record_outputs, calls)
        deps = f'bridge_macros = {{ path = "{out_dir}/bridge_macros" }}\n'
        bridged = "".join(floored).replace("floor_macros::", "bridge_macros::")
        write_crate(os.path.join(out_dir, "bridged"), "bench_bridged", bridged, deps)
    print(f"wrote {count} invocations to {out_dir}")


if __name__ == "__main__":
    main()
