// Many threads expanding at once get exactly what one thread gets: calls
// share no state. Run under ThreadSanitizer by scripts/sanitize.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/abi.h"
#include "core/codec.h"
#include "testing.h"

namespace zv {
namespace {

struct Case {
  MacroId id;
  std::string args;  // attribute arguments (Test only)
  std::string input;
};

// Written out: every macro, with errors (whose spans are only kept on the
// thread that made them) as well as expansions.
const Case kCases[] = {
    {MacroId::Join, "", "a, b, f(x, y).await, S { a: 1 }"},
    {MacroId::Join, "", "a b"},
    {MacroId::TryJoin, "", "a, b,"},
    {MacroId::TryJoin, "", "a +"},
    {MacroId::Select, "", "a = fut => a + 1, b = make() => b, complete => 0"},
    {MacroId::SelectBiased, "", "a = fut => { a } default => 1, b = g => b,"},
    {MacroId::Select, "", "default => 1, default => 2"},
    {MacroId::StreamSelect, "", "a, b, c"},
    {MacroId::StreamSelect, "", "a"},
    {MacroId::Test, "", "async fn f() { a().await; b }"},
    {MacroId::Test, "", "fn f() {}"},
    {MacroId::Test, "x, y", "async fn f() {}"},
};

// The fuzzer's seeds, in its format: one byte naming the macro, then the
// input (the attribute: arguments, a NUL byte, the item).
std::vector<Case> seed_cases() {
  namespace fs = std::filesystem;
  std::vector<Case> cases;
  fs::path dir = fs::path(ZV_SOURCE_DIR) / "fuzz" / "seeds" / "fuzz_expand";
  std::error_code ec;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.empty()) continue;
    // The macro is picked as the expand fuzz target picks it.
    Case c{kMacros[static_cast<unsigned char>(data[0]) % kMacros.size()].id, "", data.substr(1)};
    if (macro_info(c.id).streams == 2) {
      std::size_t nul = c.input.find('\0');
      if (nul != std::string::npos) {
        c.args = c.input.substr(0, nul);
        c.input = c.input.substr(nul + 1);
      }
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

// What a host would see, through the C ABI as the bridge calls it: the
// output buffer's bytes (token text, span ids, splices), or the failure.
std::string run(const Case& c) {
  Arena arena;
  SourceMap map;
  std::vector<std::string_view> texts{c.input};
  if (macro_info(c.id).streams == 2) texts = {c.args, c.input};
  std::vector<std::uint8_t> buf;
  auto u32 = [&](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) buf.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  };
  u32(static_cast<std::uint32_t>(texts.size()));
  for (std::string_view t : texts) {
    LexResult r = lex(t, arena, map);
    if (r.error) return "lex error";
    std::vector<std::uint8_t> one = encode_stream_plain(r.tokens);
    buf.insert(buf.end(), one.begin(), one.end());
  }
  ZvOutput o = zv_expand(static_cast<std::uint32_t>(c.id), buf.data(), buf.size());
  std::string out = std::to_string(o.status) + ":" + std::string(reinterpret_cast<const char*>(o.data), o.len);
  zv_free(o.data, o.len);
  return out;
}

TEST(Parallel, ThreadsAgreeWithOneThread) {
  std::vector<Case> cases(std::begin(kCases), std::end(kCases));
  std::vector<Case> seeds = seed_cases();
  cases.insert(cases.end(), seeds.begin(), seeds.end());
  std::vector<std::string> expected;
  for (const Case& c : cases) expected.push_back(run(c));
  ASSERT_GT(cases.size(), std::size(kCases)) << "no fuzz seeds found";
  // Real expansions to compare: every input that lexes expands.
  std::size_t expanded = 0;
  for (const std::string& e : expected) {
    EXPECT_TRUE(e == "lex error" || e.starts_with("0:")) << e;
    expanded += e.starts_with("0:");
  }
  EXPECT_GT(expanded, cases.size() / 2);

  constexpr int kThreads = 16;
  constexpr int kRounds = 4;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::size_t> first_bad(kThreads, 0);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Start together, so that calls overlap.
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int r = 0; r < kRounds; ++r) {
        // Each thread walks the cases from a different start.
        for (std::size_t k = 0; k < cases.size(); ++k) {
          std::size_t i = (k + t * cases.size() / kThreads) % cases.size();
          if (run(cases[i]) != expected[i] && mismatches[t]++ == 0) first_bad[t] = i;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(mismatches[t], 0) << "thread " << t << ", first at: " << cases[first_bad[t]].input;
}

}  // namespace
}  // namespace zv
