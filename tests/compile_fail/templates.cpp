// Templates that the scanner cannot read as rustc would lex them: each must
// stop the build. CMake compiles this file once per row (one a line, each
// line starting with four spaces and `"`) with -DZV_REJECTED=<row> and
// expects the compiler to name cannot_lex; without it the file must
// compile, which shows that the header and the command work.
#include "core/template.h"

namespace {

constexpr std::string_view kRejected[] = {
    "'a'",              // 0: a character literal, not a lifetime and a `'`
    "x = 'a' ;",        // 1
    "' '",              // 2: a lone `'`
    "\"unterminated",   // 3
    "f(\"a\\\")",       // 4: the escaped quote does not end it
    "1.5",              // 5: one float, not `1` `.` `5`
    "x = 1.;",          // 6: `1.` is a float too
    "1e",               // 7
    "1u8",              // 8: integers are unsuffixed
    "a \\ b",           // 9: not a token at all
    "a ` b",            // 10
};

#ifdef ZV_REJECTED
constexpr zv::tmpl::Sizes kSizes = zv::tmpl::measure(kRejected[ZV_REJECTED]);
#endif

}  // namespace

int main() {}
