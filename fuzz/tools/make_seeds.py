#!/usr/bin/env python3
"""Writes raw fuzz seeds under OUT_DIR (fuzz/tools/make_seeds.sh then keeps
the ones that add coverage in fuzz/seeds/):

  common/       Rust text: the inputs written in the C++ tests, and a fixed
                sample of small files of the Rust standard library
  fuzz_expand/  one byte naming the macro, then its input (the attribute:
                arguments, a NUL byte, the item)

The codec's seeds are encoded buffers: fuzz/tools/codec_seeds.cpp writes them.
"""
import hashlib
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RUST_LIB = "/usr/src/rustc-1.63.0/library"
TESTS = os.path.join(ROOT, "tests", "cpp")

# Which macros a test file's inputs are meant for (MacroId order).
MACROS_OF_FILE = {
    "join_test.cpp": [0, 1],
    "select_test.cpp": [2, 3],
    "stream_select_test.cpp": [5],
    "executor_test.cpp": [4],
    "parallel_test.cpp": [0, 1, 2, 3, 4, 5],
    "parse_expr_test.cpp": [0, 5],
    "parse_error_test.cpp": [0, 2, 5],
    "parse_item_test.cpp": [4],
}

STRING = re.compile(r'R"([^(\s]*)\((.*?)\)\1"|"((?:[^"\\\n]|\\.)*)"', re.S)
ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "0": "\0", "\\": "\\", '"': '"', "'": "'"}


def unescape(s):
    out, i = [], 0
    while i < len(s):
        c = s[i]
        if c == "\\" and i + 1 < len(s):
            out.append(ESCAPES.get(s[i + 1], s[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def test_inputs(path):
    text = open(path, encoding="utf-8").read()
    found = []
    for m in STRING.finditer(text):
        s = m.group(2) if m.group(2) is not None else unescape(m.group(3))
        # Skip include paths, test names and other short fragments.
        if len(s) < 3 or s.endswith((".h", ".rs")) or "gtest" in s:
            continue
        found.append(s)
    return found


def write(dirname, data):
    os.makedirs(dirname, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    name = "g-" + hashlib.sha1(data).hexdigest()[:16]
    with open(os.path.join(dirname, name), "wb") as f:
        f.write(data)


# The library's own async machinery is left out of the sample: these seeds
# are ordinary Rust, not another take on the same macros.
EXCLUDED_DIRS = {"future", "task", "async_iter", "stream"}
EXCLUDED_WORDS = ("join", "select", "poll", "future", "stream", "async")


def library_sample(limit=80, max_size=3000):
    files = []
    for base, dirs, names in os.walk(RUST_LIB):
        dirs[:] = [d for d in dirs if d not in EXCLUDED_DIRS]
        for n in names:
            p = os.path.join(base, n)
            if any(w in n for w in EXCLUDED_WORDS):
                continue
            if n.endswith(".rs") and 200 < os.path.getsize(p) <= max_size:
                files.append(p)
    files.sort()
    if not files:
        return []
    step = max(1, len(files) // limit)
    return files[::step][:limit]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_seeds.py OUT_DIR")
    common = os.path.join(sys.argv[1], "common")
    expand = os.path.join(sys.argv[1], "fuzz_expand")
    count = 0
    for name in sorted(os.listdir(TESTS)):
        if not name.endswith("_test.cpp"):
            continue
        macros = MACROS_OF_FILE.get(name, [])
        for s in test_inputs(os.path.join(TESTS, name)):
            write(common, s)
            count += 1
            for m in macros:
                write(expand, bytes([m]) + (b"\0" if m == 4 else b"") + s.encode("utf-8"))
    for p in library_sample():
        write(common, open(p, "rb").read())
        count += 1
    print(f"wrote {count} text seeds", file=sys.stderr)


if __name__ == "__main__":
    main()
