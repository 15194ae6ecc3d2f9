// Real code that no one here wrote: every .rs file of the rustc 1.63
// compiler and standard library (Debian package rust-src) lexes, parses as
// a file and prints back exactly its own tokens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/arena.h"
#include "lexer/lexer.h"
#include "syntax/parser.h"
#include "syntax/print.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Paths in the two lists below are relative to this directory, and the test compares them with
// fs::relative of each file found.
constexpr const char* kRoot = "/usr/src/rustc-1.63.0";
constexpr const char* kDirs[] = {"compiler", "library"};

// One excuse for a failing file. `at` is searched for in the message that check_file returns, so
// its text must follow the format used there.
struct Allowed {
  const char* reason;
  const char* at;  // the token the error must point at, so other faults still show
};

// `box value` expressions (feature box_syntax): never stable, since removed.
constexpr Allowed kBoxExpr = {"`box` expression", "at `box`:"};

// Files that may fail, relative to kRoot, each with its reason: syntax that
// was never stable and has since changed or gone.
const std::map<std::string, Allowed> kAllowedFailures = {
    {"compiler/rustc_codegen_cranelift/example/alloc_example.rs", kBoxExpr},
    {"compiler/rustc_codegen_cranelift/example/mini_core_hello_world.rs", kBoxExpr},
    {"compiler/rustc_codegen_gcc/example/alloc_example.rs", kBoxExpr},
    {"compiler/rustc_codegen_gcc/example/mini_core_hello_world.rs", kBoxExpr},
    {"library/alloc/src/boxed.rs", kBoxExpr},
    {"library/std/src/error.rs", kBoxExpr},
    {"library/std/src/sync/mpsc/mpsc_queue.rs", kBoxExpr},
    {"library/std/src/sync/mpsc/spsc_queue.rs", kBoxExpr},
    {"library/std/src/sys/hermit/thread.rs", kBoxExpr},
    {"library/std/src/sys/hermit/thread_local_dtor.rs", kBoxExpr},
    {"library/std/src/sys/solid/thread_local_dtor.rs", kBoxExpr},
    {"library/std/src/sys/unix/thread.rs", kBoxExpr},
    {"library/std/src/sys/unix/thread_local_dtor.rs", kBoxExpr},
    {"library/std/src/sys/windows/thread.rs", kBoxExpr},
    {"library/std/src/sys_common/thread_local_dtor.rs", kBoxExpr},
    {"library/std/src/thread/local.rs", kBoxExpr},
};

// Files that hold one expression, not items: they are read with `include!`
// where an expression stands.
const std::set<std::string> kExpressionFiles = {
    "compiler/rustc_codegen_gcc/src/intrinsic/archs.rs",  // `match name { … }`
};

// Returns an empty list when the sources are not installed, which makes the test skip rather than
// fail.
std::vector<fs::path> corpus_files() {
  std::vector<fs::path> files;
  for (const char* d : kDirs) {
    fs::path dir = fs::path(kRoot) / d;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) continue;
    // Written with error_code overloads rather than a range-for, whose increment would throw on a
    // directory that cannot be read.
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (ec) break;
      if (it->is_regular_file(ec) && it->path().extension() == ".rs") files.push_back(it->path());
    }
  }
  // Directories are walked in no fixed order; sorting keeps the report the same from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

std::uint32_t line_of(const std::string& text, std::uint32_t offset) {
  return 1 + static_cast<std::uint32_t>(std::count(text.begin(), text.begin() + std::min<std::size_t>(offset, text.size()), '\n'));
}

bool same_token(const Token& a, const Token& b) {
  // Spans are compared along with the text, so a token printed from another place in the file
  // counts as different even if it reads the same.
  return a.kind == b.kind && a.delim == b.delim && a.spacing == b.spacing && a.ch == b.ch && a.len == b.len &&
         a.span == b.span && a.span_open == b.span_open && a.span_close == b.span_close && a.text == b.text;
}

// Empty when the file passes; otherwise what went wrong, with a line number.
std::string check_file(const fs::path& path, bool expression) {
  // Binary mode keeps line endings as they are in the file, so the lexer's offsets fit these exact
  // bytes.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  // The arena and the map stay alive to the end of the function: the messages below still look up
  // byte ranges in the map after parsing.
  Arena arena;
  SourceMap map;
  LexResult lexed = lex(text, arena, map);
  if (lexed.error)
    return "lex error at line " + std::to_string(line_of(text, lexed.error->offset)) + ": " + lexed.error->message;
  TokenSpan toks(lexed.tokens);
  std::optional<Error> err =
      syntax::parse_top_level(toks, arena, [&](syntax::Parser& p) {
        return expression ? p.parse_expr() != nullptr : p.parse_file();
      });
  if (err) {
    // Only the first message is reported. A start of kCallSite is no place in the file, so it is
    // tested before each use as an index into map.ranges and shown as the end of the file.
    const Message& m = err->messages.front();
    std::string where = m.start == kCallSite ? "end of file"
                                             : "line " + std::to_string(line_of(text, map.ranges[m.start].lo));
    // Together with the `: ` added below this gives "at `box`: ", the form that Allowed::at looks
    // for.
    std::string at = m.start == kCallSite ? "" : " at `" + text.substr(map.ranges[m.start].lo,
                                                                     map.ranges[m.start].hi - map.ranges[m.start].lo) + "`";
    return "parse error at " + where + at + ": " + m.text;
  }
  TokenVec printed;
  const syntax::ParsedStream whole{toks, {}};
  syntax::print(syntax::Range{&whole, 0, static_cast<std::uint32_t>(toks.size())}, printed);
  // Sizes are compared first, so the loop can index both lists with the same i.
  if (printed.size() != toks.size()) return "printed " + std::to_string(printed.size()) + " tokens";
  for (std::size_t i = 0; i < toks.size(); ++i)
    if (!same_token(printed[i], toks[i])) return "printed token " + std::to_string(i) + " differs";
  return {};
}

TEST(Corpus, RustcSourcesParseAndPrintBack) {
  std::vector<fs::path> files = corpus_files();
  if (files.empty())
    GTEST_SKIP() << "no .rs files under " << kRoot << "/{compiler,library}: install the Debian package "
                 << "rust-src to run the corpus test";

  // One slot per file, made before the threads start. Each index is handed out once, so no two
  // workers write the same string and no lock is needed.
  std::vector<std::string> results(files.size());
  std::atomic<std::size_t> next{0};
  // hardware_concurrency may return 0 when the number is not known; at least one worker must run.
  unsigned n = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < n; ++w)
    workers.emplace_back([&] {
      // fetch_add returns the value before the addition, so the first worker to ask gets 0. Each
      // worker stops at its first index past the list, so `next` ends above files.size().
      for (std::size_t i; (i = next.fetch_add(1)) < files.size();) results[i] = check_file(files[i], kExpressionFiles.count(fs::relative(files[i], kRoot).string()) != 0);
    });
  // All workers must be done before the results are read below.
  for (std::thread& t : workers) t.join();

  std::size_t failed = 0, allowed = 0;
  std::string report;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string rel = fs::relative(files[i], kRoot).string();
    auto allowed_it = kAllowedFailures.find(rel);
    bool may_fail = allowed_it != kAllowedFailures.end();
    if (results[i].empty()) {
      // A listed file that passes is only announced in the output; it does not fail the test.
      if (may_fail) std::printf("corpus: now passes, drop it from the allowed list: %s\n", rel.c_str());
      continue;
    }
    // Being on the list is not enough: the error must also be at the listed token. A lexer error
    // or a fault elsewhere in the same file still counts as failed.
    if (may_fail && results[i].find(allowed_it->second.at) != std::string::npos) {
      ++allowed;
      continue;
    }
    // Every failure is counted, but only the first 40 are written out, which keeps the report
    // readable when a change breaks many files.
    if (++failed <= 40) report += rel + ": " + results[i] + "\n";
  }
  std::printf("corpus: %zu files, %zu failed, %zu allowed failures\n", files.size(), failed, allowed);
  EXPECT_EQ(failed, 0u) << report;
}

}  // namespace
}  // namespace zv
