#!/usr/bin/env python3
"""Writes two crates that type-check one large invocation: `with_macros`
holds one `select!` of N cases or one `stream_select!` of N streams,
`expanded` holds its expansion written out (made by the command-line
expander), so that the type-checking cost of the expansion's shape can be
told from the macro's own.

    large.py OUT_DIR ZV_EXPAND KIND N      KIND: select or stream_select
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen import PRELUDE, engine_output, in_wrapper_scope, macro_call, write_crate  # noqa: E402


def invocation(kind, n):
    """(wrapper text around the invocation, invocation tokens)."""
    if kind == "select":
        cases = " ".join(f"v{k} = zorvane::future::ready({k}u64) => v{k}," for k in range(n))
        return ("pub async fn large() -> u64 { @@ }\n", cases)
    if kind == "stream_select":
        streams = ", ".join(f"zorvane::stream::iter(vec![{k}u64])" for k in range(n))
        return ("pub fn large() -> impl Stream<Item = u64> { @@ }\n", streams)
    raise ValueError(kind)


def main():
    out_dir, zv_expand, kind, n = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    wrapper, tokens = invocation(kind, n)
    out = engine_output(zv_expand, kind, tokens)
    write_crate(os.path.join(out_dir, "with_macros"), "large_with_macros",
                PRELUDE + wrapper.replace("@@", macro_call(kind, tokens)))
    write_crate(os.path.join(out_dir, "expanded"), "large_expanded",
                PRELUDE + wrapper.replace("@@", in_wrapper_scope(kind, out)))
    print(f"wrote one {kind} of {n} to {out_dir}")


if __name__ == "__main__":
    main()
