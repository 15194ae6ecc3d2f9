// stream_select!: merges two or more streams into one that polls them in a
// fresh random order on every call.
#include <optional>
#include <vector>

#include "core/arena.h"
#include "core/builder.h"
#include "core/error.h"
#include "core/expansions.h"
#include "stream_select/names.h"
#include "syntax/expr_list.h"
#include "syntax/parser.h"
#include "syntax/print.h"

namespace zv::stream_select {
namespace {

// Index 2 gives `_2`, `__2` and `___2`. The array lives in the arena, so the returned list stays
// valid after this function returns.
NameList make_names(std::size_t n, Arena& arena) {
  StreamNames* names = arena.make_array<StreamNames>(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    names[i].tyname = numbered_name(arena, "_", i);
    names[i].binding = numbered_name(arena, "__", i);
    names[i].ended = numbered_name(arena, "___", i);
    names[i].index = i;
  }
  return {names, n};
}

// Writes the bare list `_0, _1, _2` without angle brackets, which the caller adds. The comma test
// relies on the first entry having index 0.
void type_params(Builder& b, NameList names) {
  for (const StreamNames& s : names) {
    if (s.index) b.q(","_q);
    b.ident(s.tyname);
  }
}

}  // namespace

Expanded stream_select(TokenSpan input, Arena& arena) {
  std::vector<const syntax::Expr*> exprs;
  // The same list as join!'s.
  std::optional<Error> err = syntax::parse_top_level(
      input, arena, [&](syntax::Parser& p) { return syntax::parse_expr_list(p, exprs); });
  if (err) return {{}, std::move(*err)};

  Expanded result;
  // Not an error value: this is the expansion itself, in its own form.
  if (exprs.size() < 2) {
    Builder(result.tokens, arena).q(R"(compile_error!("stream select macro needs at least two arguments."))"_q);
    return result;
  }

  NameList names = make_names(exprs.size(), arena);
  // Everything goes into one block expression: the two types stay local to it, so several
  // expansions in one function do not clash, and the closing `StreamSelect(…)` is its value.
  result.tokens = build(arena, [&](Builder& b) {
    b.q("{ #[derive(Debug)] struct StreamSelect<"_q);
    type_params(b, names);
    b.q(">("_q);
    for (const StreamNames& s : names) {
      if (s.index) b.q(","_q);
      // Each field is an `Option` so that poll_next can set it to `None` once its stream has
      // ended.
      b.q("Option<"_q).ident(s.tyname).q(">"_q);
    }
    b.q("); enum StreamEnum<"_q);
    type_params(b, names);
    b.q("> {"_q);
    for (const StreamNames& s : names) {
      if (s.index) b.q(","_q);
      b.ident(s.tyname).open(Delim::Paren).ident(s.tyname).close();
    }
    // `None` takes the place of an ended stream, which keeps the array that is shuffled on each
    // poll at a fixed length.
    b.q(", None, }"_q);

    append_stream_enum_impl(b, names);
    append_stream_select_impl(b, names);

    b.q("StreamSelect("_q);
    // Expression i must fill field i, since the type parameters and size_hint go by the same
    // index.
    for (std::size_t i = 0; i < exprs.size(); ++i) {
      if (i) b.q(","_q);
      b.q("Some("_q);
        syntax::print_expr(*exprs[i], b);
        b.q(")"_q);
    }
    b.q(") }"_q);
  });
  return result;
}

}  // namespace zv::stream_select
