// Lexing and parsing throughput over the rustc 1.63 compiler and standard
// library sources (Debian package rust-src): MB/s and tokens/s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/arena.h"
#include "lexer/lexer.h"
#include "syntax/parser.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRoot = "/usr/src/rustc-1.63.0";

struct File {
  std::string text;
  // Held by pointer, so the arena keeps its address if the File is moved.
  std::unique_ptr<zv::Arena> arena = std::make_unique<zv::Arena>();
  zv::SourceMap map;
  zv::TokenVec tokens;
  bool parses = false;
};

// Read and lexed once; files that do not lex or parse are left out of the
// parse figures so both benchmarks measure the same successful work.
struct Corpus {
  std::vector<File> files;
  // Totals over the files that lex; the parse_ pair below covers only those that parse as well.
  std::size_t bytes = 0;
  std::size_t tokens = 0;
  std::size_t parse_bytes = 0;
  std::size_t parse_tokens = 0;

  Corpus() {
    std::vector<fs::path> paths;
    for (const char* d : {"compiler", "library"}) {
      // With an error code, a missing directory is skipped instead of throwing; if both are
      // missing, files stays empty and the benchmarks report an error.
      std::error_code ec;
      fs::path dir = fs::path(kRoot) / d;
      if (!fs::is_directory(dir, ec)) continue;
      for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator();
           it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file(ec) && it->path().extension() == ".rs") paths.push_back(it->path());
      }
    }
    // Directory iteration has no specified order; sorting gives each run the same sequence of
    // files.
    std::sort(paths.begin(), paths.end());
    // Sized once, before any lexing: tokens hold views into text, and a short string's characters
    // move with its File, so the vector must not reallocate later.
    files.resize(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
      std::ifstream in(paths[i], std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      File& f = files[i];
      f.text = ss.str();
      zv::LexResult r = zv::lex(f.text, *f.arena, f.map);
      // The entry stays in files with no tokens and parses false, which makes BM_Parse pass over
      // it.
      if (r.error) continue;
      f.tokens = std::move(r.tokens);
      bytes += f.text.size();
      tokens += f.tokens.size();
      zv::Arena arena;
      // The result tests true on an error, hence the negation. Only the verdict is kept; the arena
      // goes at the end of this pass.
      f.parses = !zv::syntax::parse_top_level(zv::TokenSpan(f.tokens), arena,
                                              [](zv::syntax::Parser& p) { return p.parse_file(); });
      if (f.parses) {
        parse_bytes += f.text.size();
        parse_tokens += f.tokens.size();
      }
    }
  }
};

// Built on the first call and shared by both benchmarks, which call it ahead of their timed loops,
// so reading the files is not measured.
const Corpus& corpus() {
  static const Corpus c;
  return c;
}

void report(benchmark::State& state, std::size_t bytes, std::size_t tokens) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  // The counter is given the tokens of one iteration; the library multiplies by the iterations and
  // divides by the time, so 1000 tokens over 10 iterations in 2 s shows 5000 per second.
  state.counters["tokens/s"] =
      benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_Lex(benchmark::State& state) {
  const Corpus& c = corpus();
  if (c.files.empty()) {
    state.SkipWithError("rust-src is not installed: no sources under /usr/src/rustc-1.63.0");
    return;
  }
  for (auto _ : state) {
    for (const File& f : c.files) {
      // A new arena for each file keeps memory from piling up over the corpus; creating and
      // releasing it is part of the measured time.
      zv::Arena arena;
      zv::SourceMap map;
      zv::LexResult r = zv::lex(f.text, arena, map);
      benchmark::DoNotOptimize(r.tokens.data());
    }
  }
  report(state, c.bytes, c.tokens);
}

void BM_Parse(benchmark::State& state) {
  const Corpus& c = corpus();
  if (c.files.empty()) {
    state.SkipWithError("rust-src is not installed: no sources under /usr/src/rustc-1.63.0");
    return;
  }
  for (auto _ : state) {
    for (const File& f : c.files) {
      // Must match the condition under which the constructor adds to parse_bytes and parse_tokens,
      // or the reported rates would count work not done.
      if (!f.parses) continue;
      zv::Arena arena;
      auto err = zv::syntax::parse_top_level(zv::TokenSpan(f.tokens), arena,
                                             [](zv::syntax::Parser& p) { return p.parse_file(); });
      benchmark::DoNotOptimize(err);
    }
  }
  report(state, c.parse_bytes, c.parse_tokens);
}

BENCHMARK(BM_Lex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
