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
#include "core/token.h"
#include "lexer/lexer.h"
#include "support/output_bytes.h"
#include "inputs.h"

namespace {

using zv::MacroId;
using namespace zv::bench;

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
    std::vector<std::uint8_t> buf = zv::encode_output(out);
    benchmark::DoNotOptimize(buf.data());
  }
  // Throughput in output tokens here.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
  state.counters["out"] = static_cast<double>(out.size());
}

// The output buffer alone, on the expansion of each macro's input: as the
// vector that the tests read, and as the malloc'd block that the C call
// hands out. Throughput in output tokens.
void BM_EncodeOutput(benchmark::State& state, MacroId id, bool for_abi) {
  const Case c = make_case(id, static_cast<int>(state.range(0)));
  zv::Arena arena;
  const zv::TokenVec out = zv::expand(id, c.inputs, arena);
  for (auto _ : state) {
    if (for_abi) {
      zv::MallocBytes buf = zv::encode_output_malloc(out);
      benchmark::DoNotOptimize(buf.data.get());
    } else {
      std::vector<std::uint8_t> buf = zv::encode_output(out);
      benchmark::DoNotOptimize(buf.data());
    }
  }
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
BENCHMARK_CAPTURE(BM_EncodeOutput, join, MacroId::Join, false)->Arg(kTypical);
BENCHMARK_CAPTURE(BM_EncodeOutput, try_join, MacroId::TryJoin, false)->Arg(kTypical);
BENCHMARK_CAPTURE(BM_EncodeOutput, select, MacroId::Select, false)->Arg(kTypical);
BENCHMARK_CAPTURE(BM_EncodeOutput, stream_select, MacroId::StreamSelect, false)->Arg(kTypical);
BENCHMARK_CAPTURE(BM_EncodeOutput, test, MacroId::Test, false)->Arg(20);
BENCHMARK_CAPTURE(BM_EncodeOutput, select_for_abi, MacroId::Select, true)->Arg(kTypical);

}  // namespace

BENCHMARK_MAIN();
