// src/lib.rs against the core's macro table: one entry per row, in table
// order, each named after its row, passing the row's id through a named
// constant, with the row's number of token streams, the attribute kind for
// the two-stream row, and the documentation line of a function-like macro.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/macro_table.h"
#include "testing.h"

namespace zv::testing {
namespace {

// One `pub fn` of lib.rs, as far as the table is concerned.
struct Entry {
  std::string name;
  bool attribute = false;  // #[proc_macro_attribute]
  std::string doc;         // the documentation line, without its leading space
  std::string id;          // the constant passed to bridge::expand
  std::size_t streams = 0;
};

struct LibRs {
  std::map<std::string, std::string> consts;  // name -> literal text
  std::vector<Entry> entries;
};

bool is_punct(const Token& t, char c) { return t.kind == TokKind::Punct && t.ch == c; }
bool is_ident(const Token& t, std::string_view s) { return t.is_ident() && t.text == s; }

std::size_t count_commas_apart(TokenSpan toks) {
  std::size_t n = 0;
  bool open = false;
  for (std::uint32_t i = 0; i < toks.size(); i = toks[i].next(i)) {
    if (is_punct(toks[i], ',')) open = false;
    else if (!open) open = true, ++n;
  }
  return n;
}

// `bridge::expand(ID, &[a, b])` anywhere in `body`.
void read_call(TokenSpan body, Entry& e) {
  for (std::uint32_t i = 0; i + 4 < body.size(); ++i) {
    if (!is_ident(body[i], "bridge") || !is_ident(body[i + 3], "expand")) continue;
    const Token& args = body[i + 4];
    if (!args.is_group()) continue;
    TokenSpan inner = body.subspan(i + 5, args.len);
    if (inner.size() < 4 || !inner[0].is_ident() || !is_punct(inner[1], ',') || !is_punct(inner[2], '&')) continue;
    e.id = std::string(inner[0].text);
    e.streams = count_commas_apart(inner.subspan(4, inner[3].len));
    return;
  }
}

LibRs read_lib_rs(TokenSpan toks) {
  LibRs lib;
  lib.consts = rust_consts(toks);
  Entry next;  // attributes seen since the last item
  for (std::uint32_t i = 0; i < toks.size(); i = toks[i].next(i)) {
    const Token& t = toks[i];
    if (is_punct(t, '#') && i + 1 < toks.size() && toks[i + 1].is_group()) {
      TokenSpan attr = toks.subspan(i + 2, toks[i + 1].len);
      if (!attr.empty() && is_ident(attr[0], "proc_macro_attribute")) next.attribute = true;
      if (attr.size() == 3 && is_ident(attr[0], "doc")) {
        next.doc = unquote(attr[2].text);
        if (!next.doc.empty() && next.doc[0] == ' ') next.doc.erase(0, 1);
      }
      continue;
    }
    if (is_ident(t, "const")) {
      next = {};
      continue;
    }
    if (is_ident(t, "fn") && i + 1 < toks.size() && toks[i + 1].is_ident()) {
      next.name = std::string(toks[i + 1].text);
      std::uint32_t j = i;
      while (j < toks.size() && !(toks[j].is_group() && toks[j].delim == Delim::Brace)) j = toks[j].next(j);
      if (j < toks.size()) read_call(toks.subspan(j + 1, toks[j].len), next);
      lib.entries.push_back(next);
      next = {};
      i = j < toks.size() ? j : i;
      continue;
    }
    if (is_punct(t, ';')) next = {};
  }
  return lib;
}

// What in `source` (the text of a lib.rs) disagrees with the table.
std::vector<std::string> mismatches(const std::string& source) {
  Source src(source);
  LibRs lib = read_lib_rs(src.tokens);
  std::vector<std::string> out;
  if (lib.entries.size() != kMacros.size())
    out.push_back(std::to_string(lib.entries.size()) + " entries, the table has " + std::to_string(kMacros.size()));
  for (std::size_t k = 0; k < lib.entries.size() && k < kMacros.size(); ++k) {
    const Entry& e = lib.entries[k];
    const MacroInfo& m = kMacros[k];
    const std::string want = std::string(m.name) + "_internal";
    if (e.name != want) out.push_back("entry " + std::to_string(k) + " is " + e.name + ", the table has " + want);
    auto c = lib.consts.find(e.id);
    if (c == lib.consts.end() || c->second != std::to_string(k))
      out.push_back(e.name + " passes " + e.id + " = " + (c == lib.consts.end() ? "?" : c->second) +
                    ", the table's id is " + std::to_string(k));
    if (e.streams != m.streams)
      out.push_back(e.name + " passes " + std::to_string(e.streams) + " streams, the table has " +
                    std::to_string(m.streams));
    if (e.attribute != (m.streams == 2)) out.push_back(e.name + " has the wrong kind");
    const std::string doc = e.attribute ? "" : "The `" + std::string(m.name) + "!` macro.";
    if (e.doc != doc) out.push_back(e.name + " is documented \"" + e.doc + "\", not \"" + doc + "\"");
  }
  return out;
}

TEST(MacroTable, LibRsMatchesTheTable) {
  const std::string source = repo_file("src/lib.rs");
  ASSERT_NE(source.find("bridge::expand"), std::string::npos);
  std::vector<std::string> found = mismatches(source);
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

// The check itself: each way lib.rs can drift from the table is caught.
TEST(MacroTable, EachDriftIsReported) {
  struct Drift {
    std::string from, to, reported;
  };
  const std::vector<Drift> drifts = {
      {"const TRY_JOIN: u32 = 1;", "const TRY_JOIN: u32 = 2;", "try_join_internal passes TRY_JOIN = 2"},
      {"bridge::expand(SELECT, ", "bridge::expand(SELECT_BIASED, ", "select_internal passes SELECT_BIASED = 3"},
      {"&[args, item]", "&[item]", "test_internal passes 1 streams"},
      {"#[proc_macro_attribute]", "#[proc_macro]", "test_internal has the wrong kind"},
      {"/// The `select!` macro.", "/// The `select_biased!` macro.", "select_internal is documented"},
      {"pub fn join_internal", "pub fn join_macro", "entry 0 is join_macro"},
      {"/// The `stream_select!` macro.", "/*", "5 entries, the table has 6"},
  };
  const std::string source = repo_file("src/lib.rs");
  for (const Drift& d : drifts) {
    SCOPED_TRACE(d.to);
    std::string changed = replaced(source, d.from, d.to);
    if (d.to == "/*") changed += "*/";
    std::vector<std::string> found = mismatches(changed);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].rfind(d.reported, 0), 0u) << ::testing::PrintToString(found);
  }
}

}  // namespace
}  // namespace zv::testing
