// Macro inputs of any size for the benchmarks, lexed as rustc would hand
// them over.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/arena.h"
#include "core/codec.h"
#include "core/expansions.h"
#include "core/token.h"
#include "lexer/lexer.h"

namespace zv::bench {

// Input sizes: futures, cases or streams (statements for the test body).
constexpr int kSmall = 2;
constexpr int kTypical = 6;
constexpr int kLarge = 200;

// Each call ends in a comma and a space, the last one too, so the macro sees a trailing comma; n =
// 0 gives an empty string.
inline std::string join_input(int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += "fetch(client, " + std::to_string(k) + ").map(|r| r.len()), ";
  return s;
}

inline std::string try_join_input(int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += "async { load::<u64>(&cfg, \"key" + std::to_string(k) + "\").await }, ";
  return s;
}

inline std::string select_input(int n) {
  std::string s;
  for (int k = 0; k < n; ++k)
    s += "Some(v" + std::to_string(k) + ") = rx" + std::to_string(k) + ".next() => { total += v" +
         std::to_string(k) + "; }, ";
  // The complete arm follows the n cases, so n = 2 makes three arms.
  return s + "complete => break, ";
}

inline std::string stream_select_input(int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += "stream::iter(vec![" + std::to_string(k) + ", 2, 3]).map(|x| x * 2), ";
  return s;
}

// Each k adds two statements, a let and an assert_eq!, so n = 2 puts four between the server line
// and the closing Ok(()).
inline std::string test_item(int n) {
  std::string s = "#[ignore] async fn handles_many_requests() -> Result<(), Error> { let server = start().await?;";
  for (int k = 0; k < n; ++k)
    s += " let r" + std::to_string(k) + " = server.get(\"/item/" + std::to_string(k) + "\").await?; assert_eq!(r" +
         std::to_string(k) + ".status(), 200);";
  return s + " Ok(()) }";
}

// Lexed once; the texts and tokens live as long as the benchmark.
struct Case {
  std::vector<std::string> texts;
  // Token texts are views into the lexed text or this arena, so both must outlive inputs.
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
      // Origins run on across the texts: with 5 tokens in the first text, those of the second are
      // shifted by 5. flat must grow only after this loop.
      for (zv::Token& tok : r.tokens) tok.origin += flat;
      flat += static_cast<std::uint32_t>(r.tokens.size());
      bytes += text.size();
      // Counted before the move below empties r.tokens.
      tokens += r.tokens.size();
      inputs.push_back(std::move(r.tokens));
    }
    std::uint32_t n = static_cast<std::uint32_t>(inputs.size());
    // The buffer opens with the stream count as a little-endian u32: one input gives the bytes 1,
    // 0, 0, 0. The streams follow in input order.
    for (int k = 0; k < 4; ++k) buffer.push_back(static_cast<std::uint8_t>(n >> (8 * k)));
    for (const zv::TokenVec& in : inputs) {
      std::vector<std::uint8_t> s = zv::encode_stream_plain(in);
      buffer.insert(buffer.end(), s.begin(), s.end());
    }
  }
};

inline Case make_case(MacroId id, int n) {
  switch (id) {
    case MacroId::Join: return Case({join_input(n)});
    case MacroId::TryJoin: return Case({try_join_input(n)});
    case MacroId::Select:
    case MacroId::SelectBiased: return Case({select_input(n)});
    case MacroId::StreamSelect: return Case({stream_select_input(n)});
    // The test macro takes two streams where the others take one: an empty one first, then the
    // item.
    case MacroId::Test: return Case({"", test_item(n)});
  }
  return Case({""});
}

}  // namespace zv::bench
