#include "core/template.h"

namespace zv::tmpl {

namespace {

struct TemplateSizes {
  std::uint32_t tokens = 0;
  std::uint32_t boundaries = 0;
  std::uint32_t depth = 0;  // of the deepest group the template matches itself
};

struct TemplateMeasureSink {
  TemplateSizes sizes;
  std::uint32_t depth = 0;
  void view(TokKind, std::string_view) { ++sizes.tokens; }
  void punct(char, Spacing) { ++sizes.tokens; }
  void open(Delim) {
    ++sizes.tokens;
    if (++depth > sizes.depth) sizes.depth = depth;
  }
  void close() {
    if (depth == 0) ++sizes.boundaries;
    else --depth;
  }
};

// Writes a template's tokens and boundaries into arrays of the sizes that
// TemplateMeasureSink gave.
struct TemplateSink {
  Token* toks;
  Boundary* edges;
  std::uint32_t* open_at;  // the groups still open
  std::uint32_t tokens = 0, boundaries = 0, depth = 0;

  Token& add(TokKind kind) {
    Token& tok = toks[tokens++];
    tok.kind = kind;
    return tok;
  }
  void view(TokKind kind, std::string_view text) { add(kind).text = text; }
  void punct(char ch, Spacing spacing) {
    Token& tok = add(TokKind::Punct);
    tok.ch = ch;
    tok.spacing = spacing;
  }
  void open(Delim delim) {
    open_at[depth++] = tokens;
    add(TokKind::Group).delim = delim;
  }
  void close() {
    if (depth == 0) {
      edges[boundaries++] = {tokens, false};
      return;
    }
    const std::uint32_t at = open_at[--depth];
    toks[at].len = tokens - at - 1;
  }
  // The groups left open, after the closes, in order.
  void finish() {
    for (std::uint32_t k = 0; k < depth; ++k) edges[boundaries++] = {open_at[k], true};
  }
};

// Zero-initialised before any template is read.
const Compiled* last_read = nullptr;

}  // namespace

Compiled::Compiled(std::string_view t) : text(t), previous(last_read) {
  last_read = this;
  TemplateMeasureSink measure;
  rejected = scan(t.data(), t.size(), measure);
  if (rejected) return;
  const TemplateSizes sizes{measure.sizes.tokens, measure.sizes.boundaries + measure.depth, measure.sizes.depth};
  Token* toks = new Token[sizes.tokens];
  Boundary* edges = new Boundary[sizes.boundaries];
  std::uint32_t* open_at = new std::uint32_t[sizes.depth];
  TemplateSink sink{toks, edges, open_at};
  scan(t.data(), t.size(), sink);
  sink.finish();
  delete[] open_at;
  tokens = toks;
  token_count = sizes.tokens;
  boundaries = edges;
  boundary_count = sizes.boundaries;
}

const Compiled* last_compiled() { return last_read; }

}  // namespace zv::tmpl
