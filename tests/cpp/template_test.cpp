// The templates of Builder::q are read when the library is loaded, so what
// the scanner cannot lex would only show when an expansion writes it: every
// template of the library is read here instead, and the scanner's reasons
// for the texts it must reject are checked on a table.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "core/template.h"

namespace zv {
namespace {

struct Count {
  std::size_t tokens = 0;
  void view(TokKind, std::string_view) { ++tokens; }
  void punct(char, Spacing) { ++tokens; }
  void open(Delim) { ++tokens; }
  void close() {}
};

const char* rejection(std::string_view text) {
  Count count;
  return tmpl::scan(text.data(), text.size(), count);
}

// This binary links every object of the core (CMakeLists.txt), so every
// template of the library was read when it was loaded.
TEST(Templates, EveryTemplateOfTheLibraryLexes) {
  std::set<std::string_view> texts;
  for (const tmpl::Compiled* c = tmpl::last_compiled(); c != nullptr; c = c->previous) {
    EXPECT_EQ(c->rejected, nullptr) << c->text << ": " << c->rejected;
    EXPECT_TRUE(texts.insert(c->text).second) << "read twice: " << c->text;
  }
  // Each expansion's first and last templates, and one built with a
  // group left open for a later template to close.
  for (std::string_view seen : {"#[::core::prelude::v1::test]", "let __select_result =", "for poller in &mut __select_arr {"})
    EXPECT_EQ(texts.count(seen), 1u) << seen;
  EXPECT_GT(texts.size(), 100u);
}

TEST(Templates, TextsThatDoNotLexAsRustcWouldAreRejected) {
  struct Case {
    const char* text;
    const char* why;  // null: lexes
  } cases[] = {
      {"'a'", "a character literal"},
      {"x = 'a' ;", "a character literal"},
      {"' '", "a character literal or a lone `'`"},
      {"\"unterminated", "an unterminated string"},
      {"f(\"a\\\")", "an unterminated string"},  // the escaped quote does not end it
      {"1.5", "a float literal"},                 // one float, not `1` `.` `5`
      {"x = 1.;", "a float literal"},             // `1.` is a float too
      {"1e", "an integer with a suffix or exponent"},
      {"1u8", "an integer with a suffix or exponent"},  // integers are unsuffixed
      {"a \\ b", "a character that is no token"},
      {"a ` b", "a character that is no token"},
      // Their neighbours that do lex.
      {"0..1", nullptr},
      {"s.1.max(2)", nullptr},
      {"1_000", nullptr},
      {"'a: 'static", nullptr},
      {"\"a \\\" b\"", nullptr},
  };
  for (const Case& c : cases) {
    const char* why = rejection(c.text);
    if (c.why == nullptr) EXPECT_EQ(why, nullptr) << c.text << ": " << why;
    else EXPECT_STREQ(why, c.why) << c.text;
  }
}

}  // namespace
}  // namespace zv
