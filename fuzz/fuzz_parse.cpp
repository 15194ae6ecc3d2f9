// Feeds lexed input to the parser's top-level entries: an expression list,
// a function item and a whole file. No crash, the same result twice, and
// node ranges that are whole trees of the input. `$` before a group makes it
// invisible, as rustc passes a macro's fragments.
#include <cstdint>
#include <string>

#include "core/arena.h"
#include "fuzz_common.h"
#include "lexer/lexer.h"
#include "syntax/parser.h"

using namespace zv;

namespace {

// A parsed node's range is whole trees of the scope it was read in: the
// macros print it back by copying that range.
void check_range(syntax::Parser& p, syntax::Range r) {
  TokenSpan toks = p.tokens();
  fuzz::check(r.stream && r.stream->tokens.data() == toks.data(), "a node's range indexes the parsed input");
  fuzz::check(r.begin < r.end && r.end <= toks.size(), "a node's range is in the input");
  fuzz::check(r.end <= p.pos() || p.failed(), "a node ends where the parser has read to");
  std::uint32_t i = r.begin;
  while (i < r.end) i = toks[i].next(i);
  fuzz::check(i == r.end, "a node's range ends at a tree boundary");
}

bool expr_list(syntax::Parser& p) {
  while (!p.at_end()) {
    syntax::Expr* e = p.parse_expr();
    if (!e) return false;
    check_range(p, e->range);
    if (p.at_end()) break;
    if (!p.expect_punct(",")) return false;
  }
  return true;
}

bool case_list(syntax::Parser& p) {
  while (!p.at_end()) {
    syntax::Pat* pat = p.parse_pat_top();
    if (!pat) return false;
    check_range(p, pat->range);
    if (!p.expect_punct("=")) return false;
    syntax::Expr* fut = p.parse_expr();
    if (!fut) return false;
    check_range(p, fut->range);
    if (!p.expect_punct("=>")) return false;
    syntax::Expr* body = p.parse_arm_body();
    if (!body) return false;
    check_range(p, body->range);
    if (p.at_end()) break;
    if (body->is_block) {
      p.eat_punct(",");
    } else if (!p.expect_punct(",")) {
      return false;
    }
  }
  return true;
}

template <class G>
void twice(TokenSpan toks, G grammar) {
  Arena a1, a2;
  auto e1 = syntax::parse_top_level(toks, a1, grammar);
  auto e2 = syntax::parse_top_level(toks, a2, grammar);
  fuzz::check(e1.has_value() == e2.has_value(), "parsing is deterministic");
  if (e1) {
    fuzz::check(!e1->messages.empty(), "an error has a message");
    fuzz::check(e1->messages[0].text == e2->messages[0].text && e1->messages[0].start == e2->messages[0].start,
                "parse errors are deterministic");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view src(reinterpret_cast<const char*>(data), size);
  Arena arena;
  SourceMap map;
  LexResult l = lex(src, arena, map);
  if (l.error) return 0;
  bool invisible = false;
  TokenVec input = fuzz::with_invisible_groups(l.tokens, &invisible);
  TokenSpan toks = input;
  twice(toks, expr_list);
  twice(toks, case_list);
  twice(toks, [](syntax::Parser& p) {
    syntax::FnItem* f = p.parse_fn_item();
    if (!f) return false;
    fuzz::check(f->fn_kw.end <= f->body.begin && f->body.size() == f->body.tokens()[0].next(0) &&
                    f->body.tokens()[0].is_group(Delim::Brace),
                "a function's body is a brace group after `fn`");
    check_range(p, f->body);
    if (!f->sig.empty()) check_range(p, f->sig);
    if (!f->stmts.empty()) check_range(p, f->stmts);
    return true;
  });
  twice(toks, [](syntax::Parser& p) { return p.parse_file(); });
  return 0;
}
