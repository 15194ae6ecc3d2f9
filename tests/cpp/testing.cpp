/*
 * Turns Rust text into tokens for tests, runs expansions over them, and renders the results as
 * strings that a test can compare. A Source lexes its text in its constructor and owns the buffer,
 * arena and span table that its tokens refer to, so it must outlive them. Token readers walk the
 * flat array either entry by entry or tree by tree with next(), which steps over a group's
 * contents. Other helpers load repository files and case tables, or run a function on a thread
 * with a chosen stack size.
 */
#include "testing.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zv {

// A group counts once, because next() jumps past its contents: `a (b c) d` has five flat entries
// but three trees.
std::size_t count_trees(TokenSpan toks) {
  std::size_t n = 0;
  for (std::uint32_t i = 0; i < toks.size(); i = toks[i].next(i)) ++n;
  return n;
}

}  // namespace zv

namespace zv::testing {

namespace {

// Both marks take three bytes in UTF-8, the same as the padded parentheses that unmark writes, so
// one width serves for either.
constexpr std::string_view kOpenMark = "⟦";
constexpr std::string_view kCloseMark = "⟧";

// Each mark becomes a parenthesis padded on the inside to the mark's width,
// so that offsets stay those of the text and a group covers its marks;
// returns the offsets of the opening ones.
std::vector<std::uint32_t> unmark(std::string& text) {
  std::vector<std::uint32_t> opens;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool open = text.compare(i, kOpenMark.size(), kOpenMark) == 0;
    if (!open && text.compare(i, kCloseMark.size(), kCloseMark) != 0) continue;
    if (open) opens.push_back(static_cast<std::uint32_t>(i));
    // For `a ⟦b⟧` this gives `a (  b  )`: the opening offset 2 is recorded and the group still
    // covers bytes 2 to 9.
    text.replace(i, kOpenMark.size(), open ? "(  " : "  )");
  }
  return opens;
}

}  // namespace

// The member `text` is declared before `lexed`, so it is already built when `lexed` copies it. The
// marks must be gone from `lexed` before lexing, since identifiers and literals are views into
// that buffer.
Source::Source(std::string t) : text(std::move(t)), lexed(text) {
  std::vector<std::uint32_t> opens = unmark(lexed);
  LexResult r = lex(lexed, arena, map);
  if (r.error) ADD_FAILURE() << "lex error: " << r.error->message << " at " << r.error->offset;
  tokens = std::move(r.tokens);
  // An ordinary parenthesis in the text keeps its delimiter, as its offset is not among the
  // recorded ones.
  for (Token& tok : tokens)
    if (tok.is_group(Delim::Paren) && std::find(opens.begin(), opens.end(), map.ranges[tok.span_open].lo) != opens.end())
      tok.delim = Delim::None;
}

// Ranges were measured in `lexed` but index `text`, which works because unmark keeps the length; a
// covered group therefore shows its original marks. The call site is tested first because its span
// also has a range in the table.
std::string Source::covered(SpanId span) const {
  if (span == kCallSite) return "<call>";
  if (span >= map.ranges.size()) return "<bad span>";
  SourceRange r = map.ranges[span];
  return text.substr(r.lo, r.hi - r.lo);
}

std::string text(TokenSpan toks) { return to_string(toks); }

// Contents of a group follow it as entries of their own, so `f(a)` gives `f@f ()@(a) a@a`.
std::string spans(TokenSpan toks, const Source& src) {
  std::string out;
  for (const Token& t : toks) {
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case TokKind::Ident:
      case TokKind::Literal:
        out += t.text;
        break;
      case TokKind::Punct:
        out += t.ch;
        break;
      case TokKind::Group:
        if (t.delim == Delim::None) {
          out += "⟦⟧";
        } else {
          out += open_char(t.delim);
          out += close_char(t.delim);
        }
        break;
    }
    out += '@';
    out += src.covered(t.span);
  }
  return out;
}

// The input is a copy of the tokens, so one Source can be expanded repeatedly.
TokenVec expand(MacroId id, Source& src, Arena& arena) {
  std::vector<TokenVec> inputs{src.tokens};
  return zv::expand(id, inputs, arena);
}

TokenVec expand_attr(Source& args, Source& item, Arena& arena) {
  // One span table serves both streams on the host side; here each source
  // keeps its own, so spans of the item are read through `item`.
  std::vector<TokenVec> inputs{args.tokens, item.tokens};
  return zv::expand(MacroId::Test, inputs, arena);
}

// Text that does not both start and end with a double quote, such as a raw string, comes back
// unchanged.
std::string unquote(std::string_view lit) {
  std::string out;
  if (lit.size() < 2 || lit.front() != '"' || lit.back() != '"') return std::string(lit);
  lit = lit.substr(1, lit.size() - 2);
  for (std::size_t i = 0; i < lit.size(); ++i) {
    char c = lit[i];
    if (c != '\\' || i + 1 >= lit.size()) {
      out += c;
      continue;
    }
    char e = lit[++i];
    switch (e) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '0': out += '\0'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case '\'': out += '\''; break;
      case 'x': {
        // For `\x41`, `i` stands on the `x`; the two digits after it are read, and `i` is left on
        // the last one for the loop to step past.
        out += static_cast<char>(std::stoi(std::string(lit.substr(i + 1, 2)), nullptr, 16));
        i += 2;
        break;
      }
      case 'u': {
        std::size_t close = lit.find('}', i);
        unsigned cp = std::stoul(std::string(lit.substr(i + 2, close - i - 2)), nullptr, 16);
        if (cp < 0x80) {
          out += static_cast<char>(cp);
        } else if (cp < 0x800) {
          out += static_cast<char>(0xC0 | (cp >> 6));
          out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
          out += static_cast<char>(0xE0 | (cp >> 12));
          out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
          out += static_cast<char>(0xF0 | (cp >> 18));
          out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
          out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        i = close;
        break;
      }
      case '\n': {
        // Line continuation: skip the following whitespace.
        while (i + 1 < lit.size() && (lit[i + 1] == ' ' || lit[i + 1] == '\n' || lit[i + 1] == '\t' || lit[i + 1] == '\r')) ++i;
        break;
      }
      default: out += e; break;
    }
  }
  return out;
}

// All or nothing: one token out of pattern discards the messages already collected, so an
// expansion that mixes errors with other code yields an empty list.
std::vector<Diag> compile_errors(TokenSpan out, const Source& src) {
  std::vector<Diag> diags;
  std::size_t i = 0;
  auto punct = [&](char c) { return i < out.size() && out[i].is_punct(c); };
  while (i < out.size()) {
    // One sequence is nine flat entries: four colons, two identifiers, `!`, the brace group and
    // its literal. Checking for nine here is what allows the unchecked reads of `out[i]` and
    // `out[i + 1]` below.
    if (i + 9 > out.size()) return {};
    const Token& first = out[i];
    if (!punct(':')) return {};
    ++i;
    if (!punct(':')) return {};
    ++i;
    if (!out[i].is_ident("core")) return {};
    ++i;
    if (!punct(':')) return {};
    ++i;
    if (!punct(':')) return {};
    ++i;
    if (!out[i].is_ident("compile_error")) return {};
    ++i;
    if (!punct('!')) return {};
    ++i;
    const Token& group = out[i];
    if (!group.is_group(Delim::Brace) || group.len != 1 || !out[i + 1].is_literal()) return {};
    diags.push_back({unquote(out[i + 1].text), src.covered(first.span), src.covered(group.span)});
    i += 2;
  }
  return diags;
}

std::string repo_file(const std::string& path) {
  std::ifstream in(std::string(ZV_SOURCE_DIR) + "/" + path, std::ios::binary);
  if (!in) ADD_FAILURE() << "cannot read " << path;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Stepping by trees keeps constants inside blocks and modules out of the map.
std::map<std::string, std::string> rust_consts(TokenSpan t) {
  std::map<std::string, std::string> consts;
  for (std::uint32_t i = 0; i + 1 < t.size(); i = t[i].next(i)) {
    if (!t[i].is_ident("const") || !t[i + 1].is_ident()) continue;
    std::uint32_t j = i + 2;
    while (j < t.size() && !t[j].is_punct('=')) j = t[j].next(j);
    // The value must be a literal directly after the `=`, so `-1` is left out. String values keep
    // their quotes; unquote resolves them.
    if (j + 1 < t.size() && t[j + 1].is_literal()) consts[std::string(t[i + 1].text)] = std::string(t[j + 1].text);
  }
  return consts;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) ADD_FAILURE() << "no `" << from << "` in the text";
  else text.replace(at, from.size(), to);
  return text;
}

std::vector<TableCase> read_case_table(const std::string& name, std::size_t inputs) {
  static constexpr std::string_view kOpen = "«", kClose = "»";
  const std::string path = std::string(ZV_SOURCE_DIR) + "/tests/data/" + name;
  std::ifstream file(path);
  if (!file) ADD_FAILURE() << "cannot read " << path;
  std::vector<TableCase> rows;
  std::string text;
  // The count advances for comments and blank lines too, so it matches the line number in the
  // file.
  for (int line = 1; std::getline(file, text); ++line) {
    if (text.empty() || text[0] == '#') continue;
    const std::string where = path + ":" + std::to_string(line) + ": ";
    std::vector<std::string> fields;
    for (std::size_t from = 0;;) {
      const std::size_t tab = text.find('\t', from);
      // On the last field `tab` is npos, and substr cuts the huge count down to the rest of the
      // line. Empty fields are kept.
      fields.push_back(text.substr(from, tab - from));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    if (fields.size() != inputs + 1) {
      ADD_FAILURE() << where << "not " << inputs << " input(s) and a message, tab-separated";
      continue;
    }
    TableCase row;
    row.line = line;
    row.message = fields.back() == "ok" ? "" : fields.back();
    fields.pop_back();
    bool marks_ok = true;
    for (std::size_t column = 0; column < fields.size(); ++column) {
      std::string& input = fields[column];
      const std::size_t open = input.find(kOpen);
      if (open == std::string::npos) continue;
      // The opening mark is erased before the closing one is looked up, so both offsets refer to
      // the unmarked input: `a«b»c` becomes `abc` with the range 1 to 2.
      input.erase(open, kOpen.size());
      const std::size_t close = input.find(kClose);
      // `close >= open` rejects marks in reverse order, and `!row.covered` rejects a second marked
      // column.
      marks_ok = marks_ok && close != std::string::npos && close >= open && !row.covered;
      if (close != std::string::npos) input.erase(close, kClose.size());
      row.covered = TableCase::Covered{column, open, close};
    }
    // A mark still present here belongs to a second pair or is a lone closing one.
    for (const std::string& input : fields)
      marks_ok = marks_ok && input.find(kOpen) == std::string::npos && input.find(kClose) == std::string::npos;
    if (!marks_ok || (row.covered && row.message.empty())) {
      ADD_FAILURE() << where << "marks are one «…» pair, on an error";
      continue;
    }
    row.inputs = std::move(fields);
    rows.push_back(std::move(row));
  }
  // A table without rows would otherwise let a test that loops over it pass without checking
  // anything.
  if (rows.empty()) ADD_FAILURE() << path << ": no cases";
  return rows;
}

void on_thread_with_stack(std::size_t bytes, const std::function<void()>& fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // A failed ASSERT returns from this function at once, so `fn` does not run when the size is
  // refused.
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t t;
  auto run = [](void* f) -> void* {
    (*static_cast<const std::function<void()>*>(f))();
    return nullptr;
  };
  // The thread gets the address of the caller's `fn`, which stays valid because the join below
  // comes before the return.
  ASSERT_EQ(pthread_create(&t, &attr, run, const_cast<std::function<void()>*>(&fn)), 0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace zv::testing

namespace zv::testing {

// Returns 0 after reporting a failure if the memory or the thread cannot be had.
std::size_t stack_used_on_thread(std::size_t bytes, const std::function<void()>& fn) {
  constexpr unsigned char kPaint = 0x5a;
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (block == MAP_FAILED) {
    ADD_FAILURE() << "no memory for a stack of " << bytes;
    return 0;
  }
  // The fill must come before the thread starts, as it would overwrite live frames later.
  std::memset(block, kPaint, bytes);
  struct Call {
    const std::function<void()>* fn;
    std::uintptr_t top;  // the thread's first frame
  } call{&fn, 0};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, block, bytes);
  auto run = [](void* p) -> void* {
    auto* c = static_cast<Call*>(p);
    // Measuring from this frame leaves out what the thread library placed above it.
    c->top = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    (*c->fn)();
    return nullptr;
  };
  pthread_t t;
  std::size_t used = 0;
  if (pthread_create(&t, &attr, run, &call) == 0) {
    pthread_join(t, nullptr);
    const auto* low = static_cast<const unsigned char*>(block);
    // The stack grows down, so the paint left at the low end was never overwritten. With the block
    // at 0x10000, 0xc000 untouched bytes and `top` at 0x1f000, the result is 0x3000. Space that a
    // frame reserved at the deepest point but did not write is not counted.
    std::size_t untouched = 0;
    while (untouched < bytes && low[untouched] == kPaint) ++untouched;
    used = call.top - (reinterpret_cast<std::uintptr_t>(block) + untouched);
  } else {
    ADD_FAILURE() << "no thread with a stack of " << bytes;
  }
  pthread_attr_destroy(&attr);
  // The mapping is released after the join and the scan, since both the thread and the scan use
  // it.
  munmap(block, bytes);
  return used;
}

}  // namespace zv::testing
