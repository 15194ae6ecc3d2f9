#!/usr/bin/env python3
"""Writes crates with one very large invocation each, and their pre-expanded
twins, to measure what crossing into the macro costs per token inside rustc.

    gen.py OUT_DIR ZV_EXPAND N

  attr_in:   `#[zorvane_test::test]` on an async fn of N statements. Its
             expansion hands the body back whole, so the cost is the input
             side: every token converted and read by the parser.
  join_out:  `join!` of N futures: a small input and about 65 generated
             tokens per future, so the cost is the output side.
"""
import importlib.util
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# The crate writer of bench/buildcost, loaded by path: this script is a
# `gen` of its own.
_spec = importlib.util.spec_from_file_location("buildcost_gen", os.path.join(ROOT, "bench", "buildcost", "gen.py"))
_buildcost = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_buildcost)
write_crate = _buildcost.write_crate

PRELUDE = "#![allow(warnings)]\npub async fn val(x: u64) -> u64 { x }\n"


def expand(zv_expand, args, text):
    # The tokens go through standard input: they exceed the argument limit.
    out = subprocess.run([zv_expand] + args + ["-"], input=text, check=True, capture_output=True, text=True)
    return out.stdout.strip()


def main():
    out_dir, zv_expand, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
    body = " ".join(f"let x{k} = {k}u64 * 3 + (x0 >> 1);" for k in range(n))
    item = f"async fn big() {{ let x0 = 1u64; {body} }}"
    write_crate(os.path.join(out_dir, "attr_in"), "attr_in", PRELUDE + f"#[zorvane_test::test] {item}\n")
    write_crate(os.path.join(out_dir, "attr_in_twin"), "attr_in_twin", PRELUDE + expand(zv_expand, ["test", ""], item) + "\n")

    args = ", ".join(f"val({k})" for k in range(n))
    fn = "pub async fn big() {{ let r = {}; }}\n"
    write_crate(os.path.join(out_dir, "join_out"), "join_out", PRELUDE + fn.format(f"zorvane::join!({args})"))
    twin = "{ use ::zorvane as __zorvane_crate; " + expand(zv_expand, ["join"], args) + " }"
    write_crate(os.path.join(out_dir, "join_out_twin"), "join_out_twin", PRELUDE + fn.format(twin))
    with open(os.path.join(out_dir, "attr_in.txt"), "w") as f:
        f.write(item)
    with open(os.path.join(out_dir, "join_out.txt"), "w") as f:
        f.write(args)


if __name__ == "__main__":
    main()
