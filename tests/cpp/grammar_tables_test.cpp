// The case tables of tests/data, through every macro that reads each
// grammar: only the compile error comes out, with its message, from the
// first to the last byte the table marks (or at the call site).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing.h"

namespace zv::testing {
namespace {

// Checks the output of one row; `sources` are its input columns, lexed.
void check_output(const TableCase& c, const TokenVec& out, const std::vector<const Source*>& sources) {
  const Source& src = *sources[c.covered ? c.covered->column : 0];
  std::vector<Diag> diags = compile_errors(out, src);
  if (c.message.empty()) {
    EXPECT_TRUE(diags.empty()) << diags[0].message;
    return;
  }
  // Nothing but the error: for the attribute, the item is gone.
  ASSERT_EQ(diags.size(), 1u) << text(out);
  EXPECT_EQ(diags[0].message, c.message);
  // compile_errors read the whole output: its first token carries the
  // start span, the brace group the end span.
  const SpanId start = out.front().span, end = out[out.size() - 2].span;
  if (!c.covered) {
    EXPECT_EQ(start, kCallSite) << diags[0].start;
    EXPECT_EQ(end, kCallSite) << diags[0].end;
    return;
  }
  ASSERT_NE(start, kCallSite);
  ASSERT_NE(end, kCallSite);
  ASSERT_LT(start, src.map.ranges.size());
  ASSERT_LT(end, src.map.ranges.size());
  EXPECT_EQ(src.map.ranges[start].lo, c.covered->lo) << diags[0].start;
  EXPECT_EQ(src.map.ranges[end].hi, c.covered->hi) << diags[0].end;
}

void check_table(const std::string& file, std::initializer_list<MacroId> macros) {
  for (const TableCase& c : read_case_table(file)) {
    for (MacroId id : macros) {
      SCOPED_TRACE(file + ":" + std::to_string(c.line) + ": " + std::string(macro_info(id).name) + "!(" + c.inputs[0] +
                   ")");
      Source src(c.inputs[0]);
      Arena arena;
      check_output(c, expand(id, src, arena), {&src});
    }
  }
}

TEST(GrammarTables, ExpressionList) {
  check_table("expr_list_cases.tsv", {MacroId::Join, MacroId::TryJoin, MacroId::StreamSelect});
}

TEST(GrammarTables, SelectCases) {
  check_table("select_cases.tsv", {MacroId::Select, MacroId::SelectBiased});
}

TEST(GrammarTables, TestAttribute) {
  const std::string file = "test_attr_cases.tsv";
  for (const TableCase& c : read_case_table(file, 2)) {
    SCOPED_TRACE(file + ":" + std::to_string(c.line) + ": #[test(" + c.inputs[0] + ")] " + c.inputs[1]);
    Source args(c.inputs[0]), item(c.inputs[1]);
    Arena arena;
    check_output(c, expand_attr(args, item, arena), {&args, &item});
  }
}

}  // namespace
}  // namespace zv::testing
