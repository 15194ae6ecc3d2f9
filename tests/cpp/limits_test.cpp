// Depth and size: inputs far past anything written by hand end in an
// expansion or a compile error, never in a crash or a stack overflow inside
// the compiler. Nesting past the fixed bound ends in one error at an input
// token, the same on every thread. Peak memory is printed, not asserted.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/abi.h"
#include "core/arena.h"
#include "core/codec.h"
#include "core/expansions.h"
#include "syntax/stack_limit.h"
#include "testing.h"

namespace zv {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZV_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZV_SANITIZED 1
#endif
#endif

constexpr std::uint32_t kMillion = 1'000'000;
constexpr std::uint32_t kHundredThousand = 100'000;

// Peak memory of one expansion. Writing 5 to clear_refs resets the peak
// that getrusage reports (Linux), so each printed peak is the one since
// fresh_peak(), which returns the resident size at that point: the input
// and whatever earlier tests left behind.
long rss_kib(const char* field) {
  long kib = -1;
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    std::string want = std::string(field) + ": %ld kB";
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, want.c_str(), &kib) == 1) break;
    std::fclose(f);
  }
  return kib;
}

long fresh_peak() {
  malloc_trim(0);
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
  return rss_kib("VmRSS");
}

void print_peak_rss(const std::string& what, long before_kib) {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  std::printf("[ peak rss ] %-44s %8ld KiB (%ld KiB before)\n", what.c_str(), u.ru_maxrss, before_kib);
  std::fflush(stdout);
}

// Token arrays built directly: lexing megabytes of text would be the slow
// part. Span ids are flat index + 1, so a diagnostic's span names the input
// token it points at; 0 stays the call site.
class Tokens {
 public:
  Tokens& ident(std::string_view text) {
    Token t;
    t.kind = TokKind::Ident;
    t.text = store(text);
    return push(t);
  }
  Tokens& literal(std::string_view text) {
    Token t;
    t.kind = TokKind::Literal;
    t.text = store(text);
    return push(t);
  }
  Tokens& punct(char c, Spacing s = Spacing::Alone) {
    Token t;
    t.kind = TokKind::Punct;
    t.ch = c;
    t.spacing = s;
    return push(t);
  }
  // `op`'s characters, each but the last joint.
  Tokens& op(std::string_view op) {
    for (std::size_t i = 0; i < op.size(); ++i) punct(op[i], i + 1 < op.size() ? Spacing::Joint : Spacing::Alone);
    return *this;
  }
  Tokens& open(Delim d) {
    Token t;
    t.kind = TokKind::Group;
    t.delim = d;
    open_.push_back(static_cast<std::uint32_t>(toks.size()));
    push(t);
    Token& g = toks.back();
    g.span_open = g.span;
    g.span_close = g.span;
    return *this;
  }
  Tokens& close() {
    std::uint32_t at = open_.back();
    open_.pop_back();
    toks[at].len = static_cast<std::uint32_t>(toks.size() - at - 1);
    return *this;
  }
  Tokens& close_all() {
    while (!open_.empty()) close();
    return *this;
  }
  // Repeats `f` n times.
  Tokens& times(std::uint32_t n, const std::function<void(Tokens&)>& f) {
    for (std::uint32_t i = 0; i < n; ++i) f(*this);
    return *this;
  }

  TokenVec toks;

 private:
  Tokens& push(Token t) {
    t.span = static_cast<SpanId>(toks.size() + 1);
    t.origin = static_cast<std::uint32_t>(toks.size());
    toks.push_back(t);
    return *this;
  }
  std::string_view store(std::string_view s) { return arena_->store(s); }

  std::unique_ptr<Arena> arena_ = std::make_unique<Arena>();
  std::vector<std::uint32_t> open_;
};

struct Diag {
  std::string message;
  SpanId start = 0;
  SpanId end = 0;
};

// The messages of a compile-error expansion; empty for any other output.
std::vector<Diag> errors_of(TokenSpan out) {
  std::vector<Diag> diags;
  for (std::size_t i = 0; i + 9 <= out.size(); i += 9) {
    if (!out[i].is_punct(':') || !out[i + 5].is_ident("compile_error") || !out[i + 7].is_group(Delim::Brace)) return {};
    diags.push_back({testing::unquote(out[i + 8].text), out[i].span, out[i + 7].span});
  }
  if (out.size() % 9 != 0) return {};
  return diags;
}

std::string nesting_message() { return "nesting too deep"; }

// One deep input through one macro: the nesting limit's error, spanned at one
// input token that lies inside the nesting (not at its end, not the call site).
void expect_nesting_error(const std::string& what, MacroId id, std::vector<TokenVec> inputs) {
  Arena arena;
  long before = fresh_peak();
  TokenVec out = expand(id, inputs, arena);
  print_peak_rss(what, before);
  std::vector<Diag> diags = errors_of(out);
  ASSERT_EQ(diags.size(), 1u) << what << ": " << to_string(TokenSpan(out).first(std::min<std::size_t>(out.size(), 40)));
  const Diag& d = diags[0];
  EXPECT_EQ(d.message, nesting_message()) << what;
  EXPECT_EQ(d.start, d.end) << what;
  // Flat index of the token the error points at, in the last stream (the
  // attribute's arguments are empty here, so its spans are the item's).
  ASSERT_NE(d.start, kCallSite) << what;
  std::size_t at = d.start - 1;
  ASSERT_LT(at, inputs.back().size()) << what;
  // Where the stack ran out, far before the nesting's end.
  EXPECT_LT(at, inputs.back().size() / 2) << what;
}

// ---- Nesting a million levels deep ----

// Expressions nested through each construct, as join's single future.
TEST(Limits, MillionLevelExpressionsEndInTheNestingErrorOrExpand) {
  struct Case {
    const char* what;
    std::function<void(Tokens&)> build;
    // A long chain without nesting is read iteratively and expands.
    bool flat = false;
  } cases[] = {
      {"parentheses",
       [](Tokens& t) { t.times(kMillion, [](Tokens& t) { t.open(Delim::Paren); }).ident("x").close_all(); }},
      {"brackets",
       [](Tokens& t) { t.times(kMillion, [](Tokens& t) { t.open(Delim::Bracket); }).ident("x").close_all(); }},
      {"braces", [](Tokens& t) { t.times(kMillion, [](Tokens& t) { t.open(Delim::Brace); }).ident("x").close_all(); }},
      {"negation", [](Tokens& t) { t.times(kMillion, [](Tokens& t) { t.punct('-'); }).ident("x"); }},
      {"not", [](Tokens& t) { t.times(kMillion, [](Tokens& t) { t.punct('!'); }).ident("x"); }},
      {"borrow", [](Tokens& t) { t.times(kMillion, [](Tokens& t) { t.punct('&'); }).ident("x"); }},
      {"deref", [](Tokens& t) { t.times(kMillion, [](Tokens& t) { t.punct('*'); }).ident("x"); }},
      {"closures", [](Tokens& t) { t.times(kMillion, [](Tokens& t) { t.op("||"); }).ident("x"); }},
      {"closures with a body block",
       [](Tokens& t) { t.times(kMillion, [](Tokens& t) { t.op("||").open(Delim::Brace); }).ident("x").close_all(); }},
      {"if chains",
       [](Tokens& t) {
         t.times(kMillion, [](Tokens& t) { t.ident("if").ident("c").open(Delim::Brace).close().ident("else"); })
             .open(Delim::Brace)
             .close();
       },
       true},
      {"if nested in blocks",
       [](Tokens& t) {
         t.times(kMillion, [](Tokens& t) { t.ident("if").ident("c").open(Delim::Brace); }).close_all();
       }},
      {"reference types",
       [](Tokens& t) { t.ident("x").ident("as").times(kMillion, [](Tokens& t) { t.punct('&'); }).ident("u8"); }},
      {"pointer types",
       [](Tokens& t) {
         t.ident("x").ident("as").times(kMillion, [](Tokens& t) { t.punct('*').ident("const"); }).ident("u8");
       }},
      {"slice types",
       [](Tokens& t) {
         t.ident("x").ident("as").times(kMillion, [](Tokens& t) { t.open(Delim::Bracket); }).ident("u8").close_all();
       }},
      {"generic types",
       [](Tokens& t) {
         t.ident("x").ident("as").times(kMillion, [](Tokens& t) { t.ident("V").punct('<'); }).ident("u8");
         t.times(kMillion, [](Tokens& t) { t.punct('>'); });
       }},
      {"reference patterns in a closure",
       [](Tokens& t) {
         t.punct('|').times(kMillion, [](Tokens& t) { t.punct('&'); }).ident("x").punct('|').ident("x");
       }},
      {"tuple patterns in a closure",
       [](Tokens& t) {
         t.punct('|').times(kMillion, [](Tokens& t) { t.open(Delim::Paren); }).ident("x").close_all();
         t.punct('|').ident("x");
       }},
      {"statements in blocks",
       [](Tokens& t) {
         t.times(kMillion, [](Tokens& t) {
            t.open(Delim::Brace).ident("let").ident("a").punct('=').literal("1").punct(';');
          }).close_all();
       }},
      {"method calls",
       [](Tokens& t) {
         t.ident("x").times(kMillion, [](Tokens& t) { t.punct('.').ident("f").open(Delim::Paren).close(); });
       },
       true},
      {"binary operators", [](Tokens& t) { t.ident("x").times(kMillion, [](Tokens& t) { t.punct('+').ident("x"); }); },
       true},
      {"ranges", [](Tokens& t) { t.times(kMillion, [](Tokens& t) { t.op(".."); }).ident("x"); }},
      {"returns", [](Tokens& t) { t.times(kMillion, [](Tokens& t) { t.ident("return"); }).ident("x"); }},
  };
  for (const Case& c : cases) {
    Tokens t;
    c.build(t);
    if (!c.flat) {
      expect_nesting_error(std::string("join: ") + c.what, MacroId::Join, {t.toks});
      continue;
    }
    Arena arena;
    long before = fresh_peak();
    TokenVec out = expand(MacroId::Join, {t.toks}, arena);
    print_peak_rss(std::string("join: ") + c.what, before);
    EXPECT_TRUE(errors_of(out).empty()) << c.what;
    EXPECT_GT(out.size(), t.toks.size()) << c.what;
  }
}

// The other grammars reach the same limit through their own entry points.
TEST(Limits, MillionDeepInputToEveryMacroEndsInTheNestingError) {
  auto deep_parens = [](Tokens& t) {
    t.times(kMillion, [](Tokens& t) { t.open(Delim::Paren); }).ident("x").close_all();
  };
  {
    Tokens t;  // try_join!(((…x…)))
    deep_parens(t);
    expect_nesting_error("try_join: parentheses", MacroId::TryJoin, {t.toks});
  }
  {
    Tokens t;  // stream_select!(a, ((…x…)))
    t.ident("a").punct(',');
    deep_parens(t);
    expect_nesting_error("stream_select: parentheses", MacroId::StreamSelect, {t.toks});
  }
  for (MacroId id : {MacroId::Select, MacroId::SelectBiased}) {
    {
      Tokens t;  // &&…&x = f => 1
      t.times(kMillion, [](Tokens& t) { t.punct('&'); }).ident("x").punct('=').ident("f").op("=>").literal("1");
      expect_nesting_error("select: reference pattern", id, {t.toks});
    }
    {
      Tokens t;  // [[…x…]] = f => 1
      t.times(kMillion, [](Tokens& t) { t.open(Delim::Bracket); }).ident("x").close_all();
      t.punct('=').ident("f").op("=>").literal("1");
      expect_nesting_error("select: slice pattern", id, {t.toks});
    }
    {
      Tokens t;  // x = ((…f…)) => 1
      t.ident("x").punct('=');
      deep_parens(t);
      t.op("=>").literal("1");
      expect_nesting_error("select: future", id, {t.toks});
    }
    {
      Tokens t;  // x = f => {{…1…}}
      t.ident("x").punct('=').ident("f").op("=>");
      t.times(kMillion, [](Tokens& t) { t.open(Delim::Brace); }).literal("1").close_all();
      expect_nesting_error("select: handler", id, {t.toks});
    }
  }
  {
    Tokens args, item;  // async fn f() { {{…x…}} }
    item.ident("async").ident("fn").ident("f").open(Delim::Paren).close().open(Delim::Brace);
    item.times(kMillion, [](Tokens& t) { t.open(Delim::Brace); }).ident("x").close_all();
    expect_nesting_error("test: body", MacroId::Test, {args.toks, item.toks});
  }
  {
    Tokens args, item;  // async fn f(&&…&x: u8) {}
    item.ident("async").ident("fn").ident("f").open(Delim::Paren);
    item.times(kMillion, [](Tokens& t) { t.punct('&'); }).ident("x").punct(':').ident("u8").close();
    item.open(Delim::Brace).close();
    expect_nesting_error("test: parameter pattern", MacroId::Test, {args.toks, item.toks});
  }
  {
    Tokens args, item;  // async fn f() -> &&…&u8 {}
    item.ident("async").ident("fn").ident("f").open(Delim::Paren).close().op("->");
    item.times(kMillion, [](Tokens& t) { t.punct('&'); }).ident("u8").open(Delim::Brace).close();
    expect_nesting_error("test: return type", MacroId::Test, {args.toks, item.toks});
  }
}

// Nesting as deep as rustc 1.95 compiles in plain code (1,187 parentheses
// or closures, 778 blocks, 467 closures with a block, 5,220 calls, 5,462
// negations, 2,936 reference types) expands on a thread with the stack of
// rustc's own (8 MiB).
TEST(Limits, NestingThatRustcCompilesExpands) {
  struct Case {
    const char* what;
    std::function<void(Tokens&)> build;
  } cases[] = {
      {"parentheses", [](Tokens& t) { t.times(1187, [](Tokens& t) { t.open(Delim::Paren); }).ident("x").close_all(); }},
      {"braces", [](Tokens& t) { t.times(778, [](Tokens& t) { t.open(Delim::Brace); }).ident("x").close_all(); }},
      {"blocks with a statement",
       [](Tokens& t) {
         t.times(778, [](Tokens& t) {
            t.open(Delim::Brace).ident("let").ident("a").punct('=').literal("1").punct(';');
          }).ident("a").close_all();
       }},
      {"assignments", [](Tokens& t) { t.times(1000, [](Tokens& t) { t.ident("a").punct('='); }).ident("x"); }},
      {"negation", [](Tokens& t) { t.times(5462, [](Tokens& t) { t.punct('-'); }).ident("x"); }},
      {"calls",
       [](Tokens& t) { t.times(5220, [](Tokens& t) { t.ident("f").open(Delim::Paren); }).ident("x").close_all(); }},
      {"closures", [](Tokens& t) { t.times(1187, [](Tokens& t) { t.op("||"); }).ident("x"); }},
      {"closures with a block",
       [](Tokens& t) { t.times(467, [](Tokens& t) { t.op("||").open(Delim::Brace); }).ident("x").close_all(); }},
      {"reference types",
       [](Tokens& t) { t.ident("x").ident("as").times(2936, [](Tokens& t) { t.punct('&'); }).ident("u8"); }},
      {"if chains",
       [](Tokens& t) {
         t.times(1000, [](Tokens& t) { t.ident("if").ident("c").open(Delim::Brace).close().ident("else"); })
             .open(Delim::Brace)
             .close();
       }},
  };
  for (const Case& c : cases) {
    Tokens t;
    c.build(t);
    // Read inside: the output's texts live in the arena.
    std::vector<Diag> errors;
    std::string shown;
    testing::on_thread_with_stack(8u << 20, [&] {
      Arena arena;
      TokenVec out = expand(MacroId::Join, {t.toks}, arena);
      errors = errors_of(out);
      shown = to_string(TokenSpan(out).first(std::min<std::size_t>(out.size(), 40)));
    });
    EXPECT_TRUE(errors.empty()) << c.what << ": " << shown;
  }
}

// ---- The fixed bound ----

// One kind of nesting: `level` opens one level, `inner` is what the
// innermost holds; groups are closed after it.
struct NestingKind {
  const char* what;
  std::function<void(Tokens&)> level;
  std::function<void(Tokens&)> inner;
  std::uint32_t bound;    // the most levels that expand
  long error_past_bound;  // flat index of the error's token one level deeper
};

// The bound in levels of each kind follows from the guards a level takes:
// one for most, two for a block and its statement, three for a closure, its
// block and the statement inside.
const std::vector<NestingKind>& nesting_kinds() {
  constexpr std::uint32_t n = syntax::kMaxNesting;
  static const std::vector<NestingKind> kinds = {
      {"parentheses", [](Tokens& t) { t.open(Delim::Paren); }, [](Tokens& t) { t.ident("x"); }, n - 1, n},
      {"calls", [](Tokens& t) { t.ident("f").open(Delim::Paren); }, [](Tokens& t) { t.ident("x"); }, n - 1, 2 * n},
      {"index", [](Tokens& t) { t.ident("a").open(Delim::Bracket); }, [](Tokens& t) { t.ident("x"); }, n - 1,
       2 * n},
      {"negation", [](Tokens& t) { t.punct('-'); }, [](Tokens& t) { t.ident("x"); }, n - 1, n},
      {"blocks", [](Tokens& t) { t.open(Delim::Brace); }, [](Tokens& t) { t.ident("x"); }, n / 2 - 1, n / 2},
      {"blocks with a statement",
       [](Tokens& t) { t.open(Delim::Brace).ident("let").ident("a").punct('=').literal("1").punct(';'); },
       [](Tokens& t) { t.ident("a"); }, n / 2 - 1, (n / 2 - 1) * 6 + 2},
      {"closures", [](Tokens& t) { t.op("||"); }, [](Tokens& t) { t.ident("x"); }, n - 1, 2 * n},
      {"closures with a block", [](Tokens& t) { t.op("||").open(Delim::Brace); }, [](Tokens& t) { t.ident("x"); },
       (n - 2) / 3, ((n - 2) / 3 + 1) * 3},
      {"reference types", [](Tokens& t) { t.punct('&'); }, [](Tokens& t) { t.ident("u8"); }, n - 2, 2 + n - 1},
      {"reference patterns", [](Tokens& t) { t.punct('&'); }, [](Tokens& t) { t.ident("x"); }, n - 2, 1 + n - 1},
  };
  return kinds;
}

// `levels` of the kind, in the place its syntax takes in a join! future:
// a type after `x as`, a pattern as a closure's parameter.
Tokens nested(const NestingKind& k, std::uint32_t levels) {
  Tokens t;
  std::string_view what = k.what;
  if (what == "reference types") t.ident("x").ident("as");
  if (what == "reference patterns") t.punct('|');
  t.times(levels, k.level);
  k.inner(t);
  t.close_all();
  if (what == "reference patterns") t.punct('|').ident("x");
  return t;
}

// The flat index of the token that the nesting error points at, or -1 when
// the input expands. On a thread with stack to spare, also in the
// sanitizers' builds, whose frames are larger.
long nesting_error_at(const Tokens& t) {
  TokenVec out;
  Arena arena;
  testing::on_thread_with_stack(256u << 20, [&] { out = expand(MacroId::Join, {t.toks}, arena); });
  std::vector<Diag> diags = errors_of(out);
  if (diags.empty()) return -1;
  EXPECT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].message, nesting_message());
  if (diags[0].start == kCallSite) return -2;
  return static_cast<long>(diags[0].start) - 1;
}

// The bound in levels of each kind: that many expand, and one more gives
// the error where the parse goes past the bound: at the innermost token,
// or in the last block at its statement's pattern.
TEST(Limits, NestingBoundsEdgeIsExactForEveryKind) {
  for (const NestingKind& k : nesting_kinds()) {
    EXPECT_EQ(nesting_error_at(nested(k, k.bound)), -1) << k.what << ": " << k.bound << " levels";
    EXPECT_EQ(nesting_error_at(nested(k, k.bound + 1)), k.error_past_bound) << k.what << ": " << k.bound + 1 << " levels";
  }
}

// Uses about `bytes` of the stack, then runs `fn`: a caller that is deep
// in its own frames already.
[[gnu::noinline]] void after_using_stack(std::size_t bytes, const std::function<void()>& fn) {
  volatile char pad[16 << 10];
  pad[0] = 0;
  if (bytes > sizeof pad) {
    after_using_stack(bytes - sizeof pad, fn);
  } else {
    fn();
  }
  pad[sizeof pad - 1] = pad[0];
}

// The same deep input gives the same answer, at the same token, on threads
// with different stacks and different stack already used; a thread too
// small for the bound still ends in the error, not an overflow.
TEST(Limits, SameDeepInputSameAnswerOnEveryThread) {
  struct Thread {
    const char* what;
    std::size_t stack;
    std::size_t used_before;
  } threads[] = {
#ifndef ZV_SANITIZED
      {"8 MiB, as rustc's and the IDE server's", 8u << 20, 0},
      {"8 MiB with 4 MiB used", 8u << 20, 4u << 20},
#endif
      {"64 MiB", 64u << 20, 0},
      {"64 MiB with 40 MiB used", 64u << 20, 40u << 20},
      {"1 GiB", 1u << 30, 0},
  };
  for (const NestingKind& k : nesting_kinds()) {
    Tokens t = nested(k, 20'000);
    std::vector<Diag> first;
    for (const Thread& th : threads) {
      std::vector<Diag> diags;
      testing::on_thread_with_stack(th.stack, [&] {
        after_using_stack(th.used_before, [&] {
          Arena arena;
          diags = errors_of(expand(MacroId::Join, {t.toks}, arena));
        });
      });
      ASSERT_EQ(diags.size(), 1u) << k.what << " on " << th.what;
      EXPECT_EQ(diags[0].message, nesting_message()) << k.what << " on " << th.what;
      if (first.empty()) {
        first = diags;
        continue;
      }
      EXPECT_EQ(diags[0].start, first[0].start) << k.what << " on " << th.what;
      EXPECT_EQ(diags[0].end, first[0].end) << k.what << " on " << th.what;
    }
    std::vector<Diag> small;
    testing::on_thread_with_stack(256u << 10, [&] {
      Arena arena;
      small = errors_of(expand(MacroId::Join, {t.toks}, arena));
    });
    ASSERT_EQ(small.size(), 1u) << k.what << " on 256 KiB";
    EXPECT_EQ(small[0].message, nesting_message()) << k.what << " on 256 KiB";
  }
}

// Prints the stack that one level of each kind takes and what the deepest
// input within the bound takes in all, on the thread's painted stack.
TEST(Limits, StackOfOneNestingLevel) {
  for (const NestingKind& k : nesting_kinds()) {
    const std::uint32_t most = k.bound;
    auto used = [&](std::uint32_t levels) {
      Tokens t = nested(k, levels);
      return testing::stack_used_on_thread(16u << 20, [&] {
        Arena arena;
        expand(MacroId::Join, {t.toks}, arena);
      });
    };
    std::size_t half = used(most / 2), full = used(most);
    std::printf("[ stack    ] %-24s %5zu bytes a level, %5zu KiB for %u levels\n", k.what,
                (full - half) / (most - most / 2), full >> 10, most);
    EXPECT_GT(full, half) << k.what;
  }
}

// The same million-deep input through the C ABI, as rustc's bridge hands it
// over: decoded, parsed, refused and encoded without recursion.
TEST(Limits, MillionDeepInputThroughTheAbiComesBackAsACompileError) {
  Tokens t;
  t.times(kMillion, [](Tokens& t) { t.open(Delim::Paren); }).ident("x").close_all();
  std::vector<std::uint8_t> buf = {1, 0, 0, 0};
  std::vector<std::uint8_t> one = encode_stream_plain(t.toks);
  buf.insert(buf.end(), one.begin(), one.end());
  long before = fresh_peak();
  ZvOutput o = zv_expand(static_cast<std::uint32_t>(MacroId::Join), buf.data(), buf.size());
  print_peak_rss("abi: parentheses", before);
  ASSERT_EQ(o.status, 0) << std::string(reinterpret_cast<const char*>(o.data), o.len);
  // Nine entries after the runs' text: the compile-error invocation,
  // nothing spliced.
  auto u32 = [&](std::size_t at) {
    return std::uint32_t{o.data[at]} | std::uint32_t{o.data[at + 1]} << 8 | std::uint32_t{o.data[at + 2]} << 16 |
           std::uint32_t{o.data[at + 3]} << 24;
  };
  ASSERT_GE(o.len, 8u);
  std::uint32_t runs = u32(0);
  ASSERT_LE(runs, o.len - 8);
  EXPECT_EQ(u32(4 + runs), 9u);
  zv_free(o.data, o.len);
}

// ---- Running out of memory ----


#ifndef ZV_SANITIZED
// Maps a megabyte of stack before the cap: growing the stack later, with the
// address space used up, would kill the child where no code can catch it.
[[gnu::noinline]] void touch_stack() {
  volatile char pad[1 << 20];
  for (std::size_t i = 0; i < sizeof pad; i += 4096) pad[i] = 1;
}
#endif

// Allocation failing anywhere in an expansion comes back through the C ABI
// as a failure with a message (a panic in the bridge), never as a crash of
// the compiler. Run in a child process whose address space is capped.
TEST(Limits, OutOfMemoryIsAFailureWithAMessage) {
#ifdef ZV_SANITIZED
  GTEST_SKIP() << "sanitizers reserve more address space than any cap allows";
#else
  // A select with many cases takes far more than the cap below.
  Tokens in;
  for (std::uint32_t i = 0; i < kHundredThousand; ++i)
    in.ident("x").punct('=').ident("f").op("=>").ident("x").punct(',');
  std::vector<std::uint8_t> buf = {1, 0, 0, 0};
  std::vector<std::uint8_t> one = encode_stream_plain(in.toks);
  buf.insert(buf.end(), one.begin(), one.end());
  one = {};
  in = Tokens();

  long vm = rss_kib("VmSize");
  ASSERT_GT(vm, 0);
  std::fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    touch_stack();
    rlimit cap{};
    cap.rlim_cur = cap.rlim_max = static_cast<rlim_t>(vm + 64 * 1024) * 1024;
    if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(10);
    ZvOutput o = zv_expand(static_cast<std::uint32_t>(MacroId::Select), buf.data(), buf.size());
    if (o.status == 0) _exit(11);  // expanded after all: the cap was too high
    std::string message(reinterpret_cast<const char*>(o.data), o.len);
    _exit(message == "internal error: out of memory" ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no cap, 11: expanded anyway, 12: another message";
#endif
}

// ---- A hundred thousand futures, cases and streams ----

// `a0, a1, …` with n entries, each entry made by `entry`.
Tokens list(std::uint32_t n, const std::function<void(Tokens&, std::uint32_t)>& entry) {
  Tokens t;
  for (std::uint32_t i = 0; i < n; ++i) {
    entry(t, i);
    t.punct(',');
  }
  return t;
}

std::size_t count_ident(TokenSpan out, std::string_view name) {
  std::size_t n = 0;
  for (const Token& t : out) n += t.is_ident(name);
  return n;
}

TEST(Limits, HundredThousandFuturesCasesAndStreamsExpand) {
  auto future = [](Tokens& t, std::uint32_t i) { t.ident("f").open(Delim::Paren).literal(std::to_string(i)).close(); };
  for (MacroId id : {MacroId::Join, MacroId::TryJoin}) {
    Tokens in = list(kHundredThousand, future);
    Arena arena;
    long before = fresh_peak();
    TokenVec out = expand(id, {in.toks}, arena);
    print_peak_rss(id == MacroId::Join ? "join: 100000 futures" : "try_join: 100000 futures", before);
    ASSERT_TRUE(errors_of(out).empty());
    EXPECT_GT(count_ident(out, "_fut99999"), 0u);
    EXPECT_EQ(count_ident(out, "_fut100000"), 0u);
  }
  for (MacroId id : {MacroId::Select, MacroId::SelectBiased}) {
    // x = f(i) => i, … and a default and a complete case at the end.
    Tokens in = list(kHundredThousand, [](Tokens& t, std::uint32_t i) {
      t.ident("x").punct('=').ident("f").open(Delim::Paren).literal(std::to_string(i)).close().op("=>").ident("x");
    });
    in.ident("default").op("=>").literal("0").punct(',').ident("complete").op("=>").literal("1");
    Arena arena;
    long before = fresh_peak();
    TokenVec out = expand(id, {in.toks}, arena);
    print_peak_rss(id == MacroId::Select ? "select: 100000 cases" : "select_biased: 100000 cases", before);
    std::printf("             %zu tokens in, %zu out\n", in.toks.size(), out.size());
    ASSERT_TRUE(errors_of(out).empty());
    EXPECT_GT(count_ident(out, "_99999"), 0u);
    EXPECT_EQ(count_ident(out, "_100000"), 0u);
  }
  {
    Tokens in = list(kHundredThousand, future);
    Arena arena;
    long before = fresh_peak();
    TokenVec out = expand(MacroId::StreamSelect, {in.toks}, arena);
    print_peak_rss("stream_select: 100000 streams", before);
    ASSERT_TRUE(errors_of(out).empty());
    EXPECT_GT(count_ident(out, "__99999"), 0u);
  }
  {
    // A fault at the last of them is still found and pointed at.
    Tokens in = list(kHundredThousand, future);
    in.ident("a").ident("b");
    Arena arena;
    std::vector<Diag> diags = errors_of(expand(MacroId::Join, {in.toks}, arena));
    ASSERT_EQ(diags.size(), 1u);
    EXPECT_EQ(diags[0].message, "expected `,`");
    EXPECT_EQ(diags[0].start, in.toks.size());  // `b`, the last token
  }
}

// ---- A one-megabyte literal ----

TEST(Limits, MegabyteLiteralPassesThroughUnchanged) {
  std::string text = "\"" + std::string(1 << 20, 'a') + "\"";
  auto one = [&](Tokens& t) { t.literal(text); };
  struct Case {
    const char* what;
    MacroId id;
    std::function<void(Tokens&)> build;
  } cases[] = {
      {"join", MacroId::Join, one},
      {"try_join", MacroId::TryJoin, one},
      {"select handler", MacroId::Select,
       [&](Tokens& t) { t.ident("x").punct('=').ident("f").op("=>").literal(text); }},
      {"stream_select", MacroId::StreamSelect, [&](Tokens& t) { t.literal(text).punct(',').literal(text); }},
  };
  for (const Case& c : cases) {
    Tokens in;
    c.build(in);
    Arena arena;
    long before = fresh_peak();
    TokenVec out = expand(c.id, {in.toks}, arena);
    print_peak_rss(std::string(c.what) + ": 1 MiB literal", before);
    ASSERT_TRUE(errors_of(out).empty()) << c.what;
    std::size_t found = 0;
    for (const Token& t : out) found += t.is_literal() && t.text.size() == text.size();
    EXPECT_EQ(found, c.id == MacroId::StreamSelect ? 2u : 1u) << c.what;
  }
  {
    Tokens args, item;  // async fn f() { "…" }
    item.ident("async").ident("fn").ident("f").open(Delim::Paren).close().open(Delim::Brace).literal(text).close();
    Arena arena;
    long before = fresh_peak();
    TokenVec out = expand(MacroId::Test, {args.toks, item.toks}, arena);
    print_peak_rss("test: 1 MiB literal", before);
    ASSERT_TRUE(errors_of(out).empty());
    std::size_t found = 0;
    for (const Token& t : out) found += t.is_literal() && t.text.size() == text.size();
    EXPECT_EQ(found, 1u);
  }
}

}  // namespace
}  // namespace zv
