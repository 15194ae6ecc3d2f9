// The grammar tables of tests/data, through every macro that reads each
// grammar: only the compile error comes out, with its message, from the
// first to the last byte the table marks (or at the call site).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing.h"

namespace zv::testing {
namespace {

struct Macro {
  MacroId id;
  const char* name;
};

void check_table(const std::string& file, std::initializer_list<Macro> macros) {
  for (const TableCase& c : read_case_table(file)) {
    for (auto [id, name] : macros) {
      SCOPED_TRACE(file + ":" + std::to_string(c.line) + ": " + name + "!(" + c.input + ")");
      Source src(c.input);
      Arena arena;
      TokenVec out = expand(id, src, arena);
      std::vector<Diag> diags = compile_errors(out, src);
      if (c.message.empty()) {
        EXPECT_TRUE(diags.empty()) << diags[0].message;
        continue;
      }
      ASSERT_EQ(diags.size(), 1u) << text(out);
      EXPECT_EQ(diags[0].message, c.message);
      // compile_errors read the whole output: its first token carries the
      // start span, the brace group the end span.
      const SpanId start = out.front().span, end = out[out.size() - 2].span;
      if (!c.covered) {
        EXPECT_EQ(start, kCallSite) << diags[0].start;
        EXPECT_EQ(end, kCallSite) << diags[0].end;
        continue;
      }
      ASSERT_NE(start, kCallSite);
      ASSERT_NE(end, kCallSite);
      EXPECT_EQ(src.map.ranges[start].lo, c.covered->first) << diags[0].start;
      EXPECT_EQ(src.map.ranges[end].hi, c.covered->second) << diags[0].end;
    }
  }
}

TEST(GrammarTables, ExpressionList) {
  check_table("expr_list_cases.tsv",
              {{MacroId::Join, "join"}, {MacroId::TryJoin, "try_join"}, {MacroId::StreamSelect, "stream_select"}});
}

TEST(GrammarTables, SelectCases) {
  check_table("select_cases.tsv", {{MacroId::Select, "select"}, {MacroId::SelectBiased, "select_biased"}});
}

}  // namespace
}  // namespace zv::testing
