// Peak heap memory of one expansion of the largest inputs, and of the
// parser over the rustc 1.63 sources (the corpus of the parser benchmark).
//
//   memory [KEY=VALUE file]
//
// Counts every byte taken through operator new while a measured step runs,
// and prints the peak above what was live before it. With a file argument,
// key=value lines for bench/run-all.sh are appended to it.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "core/abi.h"
#include "inputs.h"
#include "syntax/parser.h"

namespace {

// The benchmark is single-threaded; relaxed atomics keep it honest anyway.
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void* counted_alloc(std::size_t n) {
  // A header before the block records its size for the matching delete.
  void* p = std::malloc(n + 16);
  if (!p) throw std::bad_alloc();
  *static_cast<std::size_t*>(p) = n;
  std::size_t live = g_live.fetch_add(n, std::memory_order_relaxed) + n;
  std::size_t peak = g_peak.load(std::memory_order_relaxed);
  while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
  return static_cast<char*>(p) + 16;
}

void counted_free(void* p) noexcept {
  if (!p) return;
  char* base = static_cast<char*>(p) - 16;
  g_live.fetch_sub(*reinterpret_cast<std::size_t*>(base), std::memory_order_relaxed);
  std::free(base);
}

// Peak bytes above the live total while `f` runs.
template <class F>
std::size_t peak_of(F&& f) {
  std::size_t before = g_live.load();
  g_peak.store(before);
  f();
  return g_peak.load() - before;
}

struct Figure {
  std::string key;
  std::string label;
  double value;
  std::string unit;
};

}  // namespace

void* operator new(std::size_t n) { return counted_alloc(n); }
void* operator new[](std::size_t n) { return counted_alloc(n); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }

int main(int argc, char** argv) {
  using zv::MacroId;
  std::vector<Figure> figures;

  // One whole C call (decode, expand, encode, the copy handed out) on the
  // largest input of each macro in the throughput benchmark.
  struct Big {
    MacroId id;
    int n;
  };
  const Big bigs[] = {
      {MacroId::Join, 200}, {MacroId::TryJoin, 200}, {MacroId::Select, 200},
      {MacroId::StreamSelect, 200}, {MacroId::Test, 2000},
  };
  for (const Big& b : bigs) {
    const std::string name(zv::macro_info(b.id).name);
    const zv::bench::Case c = zv::bench::make_case(b.id, b.n);
    std::size_t out_len = 0;
    std::size_t peak = peak_of([&] {
      ZvOutput out = zv_expand(static_cast<std::uint32_t>(b.id), c.buffer.data(), c.buffer.size());
      out_len = out.len;
      // The output buffer is malloc'd for the bridge: add it by hand.
      g_peak.fetch_add(out.len);
      zv_free(out.data, out.len);
    });
    figures.push_back({"memory.expand." + name,
                       name + " (" + std::to_string(b.n) + ", " + std::to_string(c.tokens) +
                           " tokens in, " + std::to_string(out_len / 1024) + " KiB out)",
                       static_cast<double>(peak) / 1024.0, "KiB"});
  }

  // The parser over every file of the corpus, each file on its own as a
  // macro call would see it: the largest peak of any file.
  namespace fs = std::filesystem;
  const fs::path root = "/usr/src/rustc-1.63.0";
  std::vector<fs::path> paths;
  for (const char* d : {"compiler", "library"}) {
    std::error_code ec;
    if (!fs::is_directory(root / d, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(root / d, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (ec) break;
      if (it->is_regular_file(ec) && it->path().extension() == ".rs") paths.push_back(it->path());
    }
  }
  std::sort(paths.begin(), paths.end());
  std::size_t worst = 0, worst_tokens = 0, files = 0;
  std::string worst_file;
  for (const fs::path& path : paths) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    zv::Arena lex_arena;
    zv::SourceMap map;
    zv::LexResult r = zv::lex(text, lex_arena, map);
    if (r.error) continue;
    std::size_t peak = peak_of([&] {
      zv::Arena arena;
      auto err = zv::syntax::parse_top_level(zv::TokenSpan(r.tokens), arena,
                                             [](zv::syntax::Parser& p) { return p.parse_file(); });
      (void)err;
    });
    ++files;
    if (peak > worst) {
      worst = peak;
      worst_tokens = r.tokens.size();
      worst_file = fs::relative(path, root).string();
    }
  }
  if (files == 0) {
    std::fprintf(stderr, "memory: no corpus under %s (install rust-src)\n", root.c_str());
  } else {
    figures.push_back({"memory.parse.worst_file",
                       "parser, largest peak of " + std::to_string(files) + " files (" + worst_file + ", " +
                           std::to_string(worst_tokens) + " tokens)",
                       static_cast<double>(worst) / 1024.0, "KiB"});
    figures.push_back({"memory.parse.per_token", "parser, that peak per input token",
                       static_cast<double>(worst) / static_cast<double>(worst_tokens), "B"});
  }

  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  figures.push_back({"memory.max_rss", "max RSS of this process (corpus read file by file)",
                     static_cast<double>(ru.ru_maxrss) / 1024.0, "MiB"});

  std::FILE* results = argc > 1 ? std::fopen(argv[1], "a") : nullptr;
  for (const Figure& f : figures) {
    std::printf("%-78s %10.1f %s\n", f.label.c_str(), f.value, f.unit.c_str());
    if (results) std::fprintf(results, "%s=%.1f\n", f.key.c_str(), f.value);
  }
  if (results) std::fclose(results);
  return 0;
}
