// Parse-and-expand throughput of each macro on small, typical and large
// inputs, and the cost of the buffer that carries tokens across the C ABI.
//
// items_per_second counts input tokens (flat entries); "out/in" is the
// number of output tokens per input token. The whole-call benchmarks
// (BM_Call*) run zv_expand as the Rust bridge does: decode the buffer,
// expand, encode, copy out.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/abi.h"
#include "core/arena.h"
#include "core/codec.h"
#include "core/expansions.h"
#include "core/lexer.h"
#include "core/token.h"

namespace {

using zv::MacroId;

// Input sizes: futures, cases or streams (statements for the test body).
constexpr int kSmall = 2;
constexpr int kTypical = 6;
constexpr int kLarge = 200;

std::string join_input(int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += "fetch(client, " + std::to_string(k) + ").map(|r| r.len()), ";
  return s;
}

std::string try_join_input(int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += "async { load::<u64>(&cfg, \"key" + std::to_string(k) + "\").await }, ";
  return s;
}

std::string select_input(int n) {
  std::string s;
  for (int k = 0; k < n; ++k)
    s += "Some(v" + std::to_string(k) + ") = rx" + std::to_string(k) + ".next() => { total += v" +
         std::to_string(k) + "; }, ";
  return s + "complete => break, ";
}

std::string stream_select_input(int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += "stream::iter(vec![" + std::to_string(k) + ", 2, 3]).map(|x| x * 2), ";
  return s;
}

std::string test_item(int n) {
  std::string s = "#[ignore] async fn handles_many_requests() -> Result<(), Error> { let server = start().await?;";
  for (int k = 0; k < n; ++k)
    s += " let r" + std::to_string(k) + " = server.get(\"/item/" + std::to_string(k) + "\").await?; assert_eq!(r" +
         std::to_string(k) + ".status(), 200);";
  return s + " Ok(()) }";
}

// Lexed once; the texts and tokens live as long as the benchmark.
struct Case {
  std::vector<std::string> texts;
  zv::Arena arena;
  zv::SourceMap map;
  std::vector<zv::TokenVec> inputs;
  std::size_t bytes = 0;
  std::size_t tokens = 0;
  std::vector<std::uint8_t> buffer;  // the encoded input, as the bridge sends it

  explicit Case(std::vector<std::string> t) : texts(std::move(t)) {
    std::uint32_t flat = 0;
    for (const std::string& text : texts) {
      zv::LexResult r = zv::lex(text, arena, map);
      if (r.error) throw std::runtime_error("bench input does not lex: " + r.error->message);
      for (zv::Token& tok : r.tokens) tok.origin += flat;
      flat += static_cast<std::uint32_t>(r.tokens.size());
      bytes += text.size();
      tokens += r.tokens.size();
      inputs.push_back(std::move(r.tokens));
    }
    std::uint32_t n = static_cast<std::uint32_t>(inputs.size());
    for (int k = 0; k < 4; ++k) buffer.push_back(static_cast<std::uint8_t>(n >> (8 * k)));
    for (const zv::TokenVec& in : inputs) {
      std::vector<std::uint8_t> s = zv::encode_stream_plain(in);
      buffer.insert(buffer.end(), s.begin(), s.end());
    }
  }
};

Case make_case(MacroId id, int n) {
  switch (id) {
    case MacroId::Join: return Case({join_input(n)});
    case MacroId::TryJoin: return Case({try_join_input(n)});
    case MacroId::Select:
    case MacroId::SelectBiased: return Case({select_input(n)});
    case MacroId::StreamSelect: return Case({stream_select_input(n)});
    case MacroId::Test: return Case({"", test_item(n)});
  }
  return Case({""});
}

void report(benchmark::State& state, const Case& c, std::size_t out_tokens) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * c.tokens));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
  state.counters["in"] = static_cast<double>(c.tokens);
  state.counters["out/in"] = static_cast<double>(out_tokens) / static_cast<double>(c.tokens);
}

// The C++ parse-and-expand path alone, on tokens already decoded.
void BM_Expand(benchmark::State& state, MacroId id) {
  const Case c = make_case(id, static_cast<int>(state.range(0)));
  std::size_t out_tokens = 0;
  for (auto _ : state) {
    zv::Arena arena;
    zv::TokenVec out = zv::expand(id, c.inputs, arena);
    out_tokens = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  if (out_tokens < 20) state.SkipWithError("the expansion is a compile error");
  report(state, c, out_tokens);
}

// The whole C call: decode, expand, encode, copy out.
void BM_Call(benchmark::State& state, MacroId id) {
  const Case c = make_case(id, static_cast<int>(state.range(0)));
  std::size_t out_bytes = 0;
  for (auto _ : state) {
    ZvOutput out = zv_expand(static_cast<std::uint32_t>(id), c.buffer.data(), c.buffer.size());
    out_bytes = out.len;
    if (out.status != 0) state.SkipWithError("zv_expand failed");
    zv_free(out.data, out.len);
  }
  report(state, c, 0);
  state.counters.erase("out/in");
  state.counters["out_bytes"] = static_cast<double>(out_bytes);
}

// The buffer codec alone, on the largest join input and its expansion.
void BM_Decode(benchmark::State& state) {
  const Case c = make_case(MacroId::Join, kLarge);
  for (auto _ : state) {
    auto streams = zv::decode_streams(c.buffer.data(), c.buffer.size());
    benchmark::DoNotOptimize(streams);
  }
  report(state, c, 0);
  state.counters.erase("out/in");
}

void BM_Encode(benchmark::State& state) {
  const Case c = make_case(MacroId::Join, kLarge);
  zv::Arena arena;
  const zv::TokenVec out = zv::expand(MacroId::Join, c.inputs, arena);
  for (auto _ : state) {
    std::vector<std::uint8_t> buf = zv::encode_stream(out);
    benchmark::DoNotOptimize(buf.data());
  }
  // Throughput in output tokens here.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
  state.counters["out"] = static_cast<double>(out.size());
}

void sizes(benchmark::internal::Benchmark* b) { b->Arg(kSmall)->Arg(kTypical)->Arg(kLarge); }

BENCHMARK_CAPTURE(BM_Expand, join, MacroId::Join)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Expand, try_join, MacroId::TryJoin)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Expand, select, MacroId::Select)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Expand, select_biased, MacroId::SelectBiased)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Expand, stream_select, MacroId::StreamSelect)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Expand, test, MacroId::Test)->Arg(kSmall)->Arg(20)->Arg(2000);
BENCHMARK_CAPTURE(BM_Call, join, MacroId::Join)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Call, select, MacroId::Select)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Call, stream_select, MacroId::StreamSelect)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Call, test, MacroId::Test)->Arg(kSmall)->Arg(20)->Arg(2000);
BENCHMARK(BM_Decode);
BENCHMARK(BM_Encode);

}  // namespace

BENCHMARK_MAIN();
