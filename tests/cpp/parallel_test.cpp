// Many threads expanding at once get exactly what one thread gets: calls
// share no state.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "testing.h"

namespace zv {
namespace {

struct Case {
  MacroId id;
  const char* args;  // attribute arguments (Test only)
  const char* input;
};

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

// Token text and spans together: what a host would see.
std::string run(const Case& c) {
  testing::Source input(c.input);
  Arena arena;
  TokenVec out;
  if (c.id == MacroId::Test) {
    testing::Source args(c.args);
    out = testing::expand_attr(args, input, arena);
  } else {
    out = testing::expand(c.id, input, arena);
  }
  return testing::text(out) + "\n" + testing::spans(out, input);
}

TEST(Parallel, ThreadsAgreeWithOneThread) {
  std::vector<std::string> expected;
  for (const Case& c : kCases) expected.push_back(run(c));

  constexpr int kThreads = 16;
  constexpr int kRounds = 40;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        // Each thread walks the cases from a different start.
        for (std::size_t k = 0; k < std::size(kCases); ++k) {
          std::size_t i = (k + t) % std::size(kCases);
          if (run(kCases[i]) != expected[i]) ++mismatches[t];
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace zv
