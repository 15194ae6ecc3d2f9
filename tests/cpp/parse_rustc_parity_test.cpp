// The expression grammar against rustc's own parser. Each input is read as
// an expression list, as `join!` reads it, by a `macro_rules!` that matches
// `$e:expr, $($rest:tt)*` until nothing is left, and by our parser; the two
// must agree on whether the list is taken and where each expression ends.
// The inputs are the fuzz corpus and tests/data/expr_parity.txt, all in one
// rustc run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/arena.h"
#include "lexer/lexer.h"
#include "syntax/parser.h"
#include "testing.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using syntax::Parser;

// An outcome, in the same words for both parsers:
//   "ok S"     the list is taken; S has, per comma, `|` and one `t` per tree
//              after it, and `e` when an expression ends the list
//   "stop C"   an expression ends before column C, which is not a comma
//   "error"    anything else is rejected
// rustc reports the first through a `compile_error!` naming the input, and
// the others by its own errors on the input's line.
constexpr const char* kProbe = R"rs(#![recursion_limit = "4096"]
macro_rules! zv_tree { (;) => { "|" }; ($t:tt) => { "t" }; }
macro_rules! probe {
    ($id:literal [$($n:tt)*]) => { compile_error!(concat!("zv ", $id, " ok ", $(zv_tree!($n),)* "")); };
    ($id:literal [$($n:tt)*] $e:expr) => { compile_error!(concat!("zv ", $id, " ok ", $(zv_tree!($n),)* "e")); };
    ($id:literal [$($n:tt)*] $e:expr, $($rest:tt)*) => { probe!($id [$($n)* ; $($rest)*] $($rest)*); };
}
)rs";
const std::size_t kProbeLines = static_cast<std::size_t>(std::count(kProbe, kProbe + std::strlen(kProbe), '\n'));

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The 1-based column of byte `at` in `line`, counted in characters as rustc
// counts them.
std::size_t column_of(const std::string& line, std::size_t at) {
  std::size_t col = 1;
  for (std::size_t i = 0; i < at && i < line.size(); ++i)
    if ((static_cast<unsigned char>(line[i]) & 0xc0) != 0x80) ++col;
  return col;
}

struct Input {
  std::string text;
  std::string line;    // the invocation as the generated crate has it
  std::size_t offset;  // of the text in the line
};

// The expression list of `toks`, as `join!` reads it, walked to the first
// token that is not a comma after an expression. Returns the index of that
// token (toks.size() when the list was read to its end) and the "ok"
// shape so far, or nullopt on a parse error.
std::optional<std::uint32_t> walk(TokenSpan toks, std::string* shape) {
  std::uint32_t stop = static_cast<std::uint32_t>(toks.size());
  Arena arena;
  std::optional<Error> err = syntax::parse_top_level(toks, arena, [&](Parser& p) {
    while (!p.at_end()) {
      if (!p.parse_expr()) return false;
      if (p.at_end()) {
        *shape += 'e';
        break;
      }
      if (!p.peek_punct(",")) {
        stop = p.pos();
        return true;
      }
      p.eat_punct(",");
      *shape += '|';
      for (std::uint32_t i = p.pos(); i < toks.size(); i = toks[i].next(i)) *shape += 't';
    }
    return true;
  });
  if (err && stop == toks.size()) return std::nullopt;
  if (stop < toks.size()) {
    // What was read before the stop must stand alone: no group left half
    // read (`x[a b]`).
    Arena again;
    std::string ignored;
    if (syntax::parse_top_level(toks.subspan(0, stop), again, [&](Parser& p) {
          while (!p.at_end()) {
            if (!p.parse_expr()) return false;
            if (!p.at_end() && !p.expect_punct(",")) return false;
          }
          return true;
        }))
      return std::nullopt;
  }
  return stop;
}

std::string our_outcome(const Input& in) {
  Arena arena;
  SourceMap map;
  LexResult r = lex(in.text, arena, map);
  std::string shape;
  std::optional<std::uint32_t> stop = walk(r.tokens, &shape);
  if (!stop) return "error";
  if (*stop == r.tokens.size()) return "ok " + shape;
  std::size_t at = in.offset + map.ranges[r.tokens[*stop].span].lo;
  if (r.tokens[*stop].is_group()) at = in.offset + map.ranges[r.tokens[*stop].span_open].lo;
  return "stop " + std::to_string(column_of(in.line, at));
}

// Where rustc may say "no rules expected" without any expression having
// ended: at the start of the list and after each comma, where its
// expression fragment would not begin (as at `let`).
std::set<std::size_t> element_starts(const Input& in) {
  Arena arena;
  SourceMap map;
  LexResult r = lex(in.text, arena, map);
  TokenSpan t = r.tokens;
  auto col = [&](const Token& k) {
    return column_of(in.line, in.offset + map.ranges[k.is_group() ? k.span_open : k.span].lo);
  };
  std::set<std::size_t> cols;
  if (!t.empty()) cols.insert(col(t[0]));
  for (std::uint32_t i = 0; i < t.size(); i = t[i].next(i))
    if (t[i].is_punct(',') && t[i].next(i) < t.size()) cols.insert(col(t[t[i].next(i)]));
  return cols;
}

// One line of text that lexes, without the fuzzers' `$` for an invisible
// group, as a macro invocation can hold it.
std::optional<std::string> usable(std::string text) {
  // A shebang line is not a token of a macro's input.
  if (text.size() > 400 || (text.starts_with("#!") && !text.starts_with("#![")) || text.find('$') != std::string::npos || text.find("//") != std::string::npos ||
      text.find("/*") != std::string::npos || text.find('\r') != std::string::npos)
    return std::nullopt;
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\t', ' ');
  while (!text.empty() && text.back() == ' ') text.pop_back();
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
  Arena arena;
  SourceMap map;
  if (lex(text, arena, map).error) return std::nullopt;
  return text;
}

// Inputs of tests/data/expr_parity.txt: one a line; `#` starts a comment
// line. Known disagreements are marked `known: ` with the reason after
// ` # `: each must still disagree, so the list stays true.
struct DataFile {
  std::vector<std::string> inputs;
  std::map<std::string, std::string> known;  // input -> reason
};

DataFile read_data() {
  DataFile d;
  std::istringstream in(read_file(fs::path(ZV_SOURCE_DIR) / "tests/data/expr_parity.txt"));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (line.starts_with("known: ")) {
      std::size_t hash = line.find(" # ");
      std::string input = line.substr(7, hash == std::string::npos ? std::string::npos : hash - 7);
      d.known[input] = hash == std::string::npos ? "" : line.substr(hash + 3);
      d.inputs.push_back(input);
      continue;
    }
    d.inputs.push_back(line);
  }
  return d;
}

// rustc's outcome for each input of `which`, from one run over a crate of
// their invocations (each input's line is set here).
std::vector<std::string> rustc_outcomes(const fs::path& dir, const std::string& name, std::vector<Input>& inputs,
                                        const std::vector<std::size_t>& which) {
  std::vector<std::string> theirs(inputs.size());
  std::string crate = kProbe;
  std::vector<std::size_t> at_line;  // input of each invocation line
  for (std::size_t i : which) {
    std::string head = "probe!(" + std::to_string(i) + " [] ";
    inputs[i].line = head + inputs[i].text + ");";
    inputs[i].offset = head.size();
    crate += inputs[i].line + "\n";
    at_line.push_back(i);
  }
  std::ofstream(dir / (name + ".rs")) << crate;
  const std::string f = (dir / name).string();
  const std::string cmd = "rustc --edition 2024 --crate-type lib --emit=metadata --cap-lints allow "
                          "--error-format=short " + f + ".rs -o " + f + ".rmeta >" + f + ".log 2>&1";
  EXPECT_NE(std::system(cmd.c_str()), -1);

  // The sentinel, unless rustc had its own error on the input's line: an
  // error beside the sentinel is a recovered one, rejected all the same.
  std::vector<bool> other_error(inputs.size());
  std::istringstream log(read_file(f + ".log"));
  const std::string file = f + ".rs:";
  for (std::string line; std::getline(log, line);) {
    if (!line.starts_with(file)) continue;
    std::size_t line_no = 0, col = 0;
    char sep = 0;
    std::istringstream pos(line.substr(file.size()));
    pos >> line_no >> sep >> col;
    std::size_t msg = line.find(": error");
    if (msg == std::string::npos) continue;
    // A feature gate is checked after expansion, on syntax the parser took.
    if (line.compare(msg, 14, ": error[E0658]") == 0) continue;
    std::string message = line.substr(line.find(": ", msg + 2) + 2);
    if (message.starts_with("zv ")) {
      std::istringstream words(message.substr(3));
      std::size_t id = 0;
      std::string ok;
      words >> id;
      std::getline(words, ok);
      if (id >= inputs.size()) {
        ADD_FAILURE() << line;
        continue;
      }
      if (!other_error[id]) theirs[id] = ok.substr(1);
      continue;
    }
    if (line_no <= kProbeLines || line_no - kProbeLines - 1 >= at_line.size()) {
      ADD_FAILURE() << "an error outside the inputs: " << line;
      continue;
    }
    std::size_t id = at_line[line_no - kProbeLines - 1];
    if (other_error[id]) continue;
    other_error[id] = true;
    theirs[id] = message.starts_with("no rules expected") && !element_starts(inputs[id]).count(col)
                     ? "stop " + std::to_string(col)
                     : "error";
  }
  return theirs;
}

// rustc_outcomes over all of `which`. Some parse errors (in a closure's
// parameters) end rustc's expansion of everything after them: the rest
// goes through again, from the first input left without an outcome.
std::vector<std::string> rustc_outcomes_all(const fs::path& dir, const std::string& name,
                                            std::vector<Input>& inputs, std::vector<std::size_t> which,
                                            std::size_t* runs) {
  std::vector<std::string> theirs(inputs.size());
  while (!which.empty()) {
    ++*runs;
    std::vector<std::string> got = rustc_outcomes(dir, name, inputs, which);
    std::size_t done = 0;
    while (done < which.size() && !got[which[done]].empty()) {
      theirs[which[done]] = got[which[done]];
      ++done;
    }
    if (done == 0) {
      ADD_FAILURE() << "no outcome from rustc for " << inputs[which[0]].line;
      done = 1;
    }
    which.erase(which.begin(), which.begin() + static_cast<std::ptrdiff_t>(done));
  }
  return theirs;
}

TEST(ParseAgainstRustc, ExpressionListsEndWhereRustcEndsThem) {
  if (std::system("rustc --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no rustc on PATH";
  // The probe is edition 2024, where an expression fragment may begin with
  // `_` or `const { … }` as the macros' expressions may.
  // Printing the crate name writes no output file: rustc run as root
  // would rename its output over `-o /dev/null`.
  if (std::system("echo | rustc --edition 2024 --crate-type lib --print crate-name - >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "the rustc on PATH knows no edition 2024";
  DataFile data = read_data();
  std::vector<std::string> texts = data.inputs;
  // Boundaries: each way an expression can end, followed by each way one
  // can go on.
  const char* const ends[] = {"a", "a..", "..a", "a..=b", "a as T", "|x| x", "return", "break 'l", "{}",
                              "if a {}", "-a", "&mut a", "a?", "a.b", "S {}", "m!()", "'l: {}", "loop {}",
                              "async {}", "move || x", "x = y", "a && b", "1.0", "[a; 2]", "a.0", "yield"};
  const char* const goes_on[] = {"+ 1", "as u8", "= 1", ".. 1", "== 1", "&& b", "|| b", "?", ".f()", "(1)",
                                 "[0]", "{}", "< b", "<< b", ": u8", "! b", "@ b", "..", "..= 1", "+= 1",
                                 "=> b", "::c", "; b", "'l", "b"};
  // Also as a condition (no struct literal, `let` chains) and as a
  // statement (where a block-like expression ends it).
  for (const char* e : ends)
    for (const char* g : goes_on)
      for (const char* wrap : {"%", "if %{}", "{ % }", "{ let _ = %; }"}) {
        std::string text = wrap;
        text.replace(text.find('%'), 1, std::string(e) + " " + g + " ");
        texts.push_back(text);
      }
  // The same for patterns, where each kind of statement or expression
  // reads one.
  const char* const pat_ends[] = {"a", "0..", "..=1", "&a", "&mut a", "box a", "ref a", "mut a", "a @ 1",
                                  "A(b)", "A { b }", "[a, ..]", "(a,)", "-1", "'a'", "m!()", "A::B",
                                  "<A>::B", "_", "..", "1 | 2", "(a if b)"};
  const char* const pat_goes_on[] = {"| b", "..", "..= 2", "... 2", "@ b", ": u8", "if c", "(x)", "{}",
                                     "::c", "! b", "b", "|| b", ", b"};
  for (const char* e : pat_ends)
    for (const char* g : pat_goes_on)
      for (const char* wrap : {"if let % = x {}", "match x { % => 1 }", "|%| 1", "for % in y {}", "{ let % = y; }"}) {
        std::string text = wrap;
        text.replace(text.find('%'), 1, std::string(e) + " " + g);
        texts.push_back(text);
      }
  // And for types.
  const char* const ty_ends[] = {"u8", "&u8", "&'a mut T", "*const T", "[T]", "[T; 2]", "(A, B)", "()", "!", "_",
                                 "impl A", "dyn A", "fn(u8) -> u8", "for<'a> fn(&'a u8)", "A<B>", "A::B<C>",
                                 "<A as B>::C", "Fn(u8) -> u8", "m!()", "(A)", "(dyn A)", "unsafe<'a> &'a u8"};
  const char* const ty_goes_on[] = {"+ B", "+ 'a", "= 1", "< B", "> b", ":: C", "! b", "(x)", "[0]", "{}",
                                    "as u8", ", b", "-> u8", "?", ""};
  for (const char* e : ty_ends)
    for (const char* g : ty_goes_on)
      for (const char* wrap : {"x as %", "|a: %| 1", "{ let a: % = b; }", "{ fn f(a: %) {} }", "{ fn f() -> % {} }",
                               "f::<%>()", "{ type A = %; }"}) {
        std::string text = wrap;
        text.replace(text.find('%'), 1, std::string(e) + " " + g);
        texts.push_back(text);
      }
  // The expression list table's inputs, without their marks.
  for (const testing::TableCase& c : testing::read_case_table("expr_list_cases.tsv")) texts.push_back(c.inputs[0]);
  // The fuzz corpora; a seed of fuzz_expand starts with the byte that picks the macro.
  for (const char* corpus : {"common", "fuzz_expand"}) {
    std::vector<fs::path> seeds;
    for (const auto& e : fs::directory_iterator(fs::path(ZV_SOURCE_DIR) / "fuzz/seeds" / corpus)) seeds.push_back(e.path());
    std::sort(seeds.begin(), seeds.end());
    for (const fs::path& p : seeds) {
      std::string seed = read_file(p);
      texts.push_back(corpus == std::string("common") || seed.empty() ? seed : seed.substr(1));
    }
  }

  std::vector<Input> inputs;
  std::set<std::string> seen;
  for (const std::string& raw : texts) {
    std::optional<std::string> text = usable(raw);
    if (!text) {
      EXPECT_FALSE(data.known.count(raw)) << "not usable as an input: " << raw;
      continue;
    }
    if (!seen.insert(*text).second) continue;
    inputs.push_back({*text, "", 0});
  }

  const fs::path dir = fs::temp_directory_path() / ("zv_parse_rustc_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::vector<std::size_t> all(inputs.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  std::size_t runs = 0;
  std::vector<std::string> theirs = rustc_outcomes_all(dir, "all", inputs, all, &runs);
  // rustc reports some errors (`match` arm without a body) only when every
  // invocation matched: the inputs it took go through once more, alone.
  std::vector<std::size_t> taken_once;
  for (std::size_t i : all)
    if (theirs[i].starts_with("ok")) taken_once.push_back(i);
  std::vector<std::string> again = rustc_outcomes_all(dir, "taken", inputs, taken_once, &runs);
  for (std::size_t i : taken_once)
    if (again[i] != theirs[i]) theirs[i] = "error";
  if (::testing::Test::HasFatalFailure()) return;

  // Both reject when one stops at a token and the other fails otherwise:
  // the macro's "expected `,`" and rustc's error differ only in wording.
  std::size_t taken = 0, rejected = 0, worded = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string ours = our_outcome(inputs[i]);
    const bool ours_ok = ours.starts_with("ok"), theirs_ok = theirs[i].starts_with("ok");
    const bool agree = ours == theirs[i] || (!ours_ok && !theirs_ok && (ours == "error" || theirs[i] == "error"));
    const bool known = data.known.count(inputs[i].text) > 0;
    if (agree) {
      taken += ours_ok;
      rejected += !ours_ok;
      worded += ours != theirs[i];
      EXPECT_FALSE(known) << "agrees now, no longer a known disagreement: " << inputs[i].text;
      continue;
    }
    if (known) continue;
    ADD_FAILURE() << (theirs_ok ? "rejected by us, taken by rustc" : ours_ok ? "taken by us, not by rustc"
                                                                             : "ended elsewhere")
                  << ":\n  " << inputs[i].text << "\n  ours:  " << ours << "\n  rustc: " << theirs[i];
  }
  std::printf("%zu inputs in %zu rustc runs: %zu taken alike, %zu rejected alike (%zu of them worded apart), "
              "%zu known disagreements\n",
              inputs.size(), runs, taken, rejected, worded, data.known.size());
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace
}  // namespace zv
