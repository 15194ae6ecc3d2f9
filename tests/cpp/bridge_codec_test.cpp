// src/bridge.rs against the codec: every byte of the buffer that the bridge
// writes or reads by name (entry kinds, delimiters, spacings, punctuation
// characters) has the value the core gives it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/codec.h"
#include "testing.h"

namespace zv::testing {
namespace {

std::string n(int v) { return std::to_string(v); }

// The constants the bridge must have, and their literal text.
std::map<std::string, std::string> expected() {
  return {
      {"KIND_IDENT", n(static_cast<int>(EntryKind::Ident))},
      {"KIND_PUNCT", n(static_cast<int>(EntryKind::Punct))},
      {"KIND_LITERAL", n(static_cast<int>(EntryKind::Literal))},
      {"KIND_GROUP", n(static_cast<int>(EntryKind::Group))},
      {"KIND_SPLICE", n(static_cast<int>(EntryKind::Splice))},
      {"KIND_TEXT", n(static_cast<int>(EntryKind::Text))},
      {"DELIM_PAREN", n(static_cast<int>(Delim::Paren))},
      {"DELIM_BRACE", n(static_cast<int>(Delim::Brace))},
      {"DELIM_BRACKET", n(static_cast<int>(Delim::Bracket))},
      {"DELIM_NONE", n(static_cast<int>(Delim::None))},
      {"SPACING_ALONE", n(static_cast<int>(Spacing::Alone))},
      {"SPACING_JOINT", n(static_cast<int>(Spacing::Joint))},
      // No `"` or `\` among them: the literal needs no escapes.
      {"PUNCT_CHARS", "b\"" + std::string(kPunctChars) + "\""},
  };
}

// What in `source` (the text of a bridge.rs) disagrees with the codec.
std::vector<std::string> mismatches(const std::string& source) {
  const std::map<std::string, std::string> consts = rust_consts(Source(source).tokens);
  std::vector<std::string> out;
  for (const auto& [name, want] : expected()) {
    auto c = consts.find(name);
    if (c == consts.end()) out.push_back(name + " is missing");
    else if (c->second != want) out.push_back(name + " is " + c->second + ", the codec's is " + want);
  }
  return out;
}

TEST(BridgeCodec, BridgeRsNamesEachByteAsTheCodecDoes) {
  const std::string source = repo_file("src/bridge.rs");
  ASSERT_NE(source.find("fn decode"), std::string::npos);
  std::vector<std::string> found = mismatches(source);
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

// The check itself: a changed value, a character dropped from the set and a
// constant gone are each reported.
TEST(BridgeCodec, EachDriftIsReported) {
  struct Drift {
    std::string from, to, reported;
  };
  const std::vector<Drift> drifts = {
      {"const DELIM_BRACE: u8 = 1;", "const DELIM_BRACE: u8 = 2;", "DELIM_BRACE is 2, the codec's is 1"},
      {"#$?'\";", "#$?\";", "PUNCT_CHARS is b\""},
      {"const KIND_TEXT: u8 = 5;", "", "KIND_TEXT is missing"},
  };
  const std::string source = repo_file("src/bridge.rs");
  for (const Drift& d : drifts) {
    SCOPED_TRACE(d.to);
    std::vector<std::string> found = mismatches(replaced(source, d.from, d.to));
    ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(found);
    EXPECT_EQ(found[0].rfind(d.reported, 0), 0u) << found[0];
  }
}

}  // namespace
}  // namespace zv::testing
