#include "support/token_text.h"

namespace zv {

namespace {

// An invisible group, when marked, prints as ⟦…⟧.
void put_open(std::string& out, Delim d) {
  if (d == Delim::None) out += "⟦";
  else out += open_char(d);
}

void put_close(std::string& out, Delim d) {
  if (d == Delim::None) out += "⟧";
  else out += close_char(d);
}

// Iterative: a stack of group ends, so deep nesting cannot exhaust the stack.
// `glue` is set after a joint punct so the next tree follows without a space.
struct Printer {
  std::string out;
  bool glue = true;  // no separator before the very first tree

  void sep() {
    if (!glue) out += ' ';
    glue = false;
  }
};

}  // namespace

std::string to_string(TokenSpan toks, bool mark_invisible) {
  Printer p;
  struct Frame {
    std::size_t end;
    Delim delim;
    bool printed;  // whether delimiters were printed for it
    bool empty;
  };
  std::vector<Frame> stack;
  std::size_t i = 0;
  auto close_frames = [&] {
    while (!stack.empty() && i >= stack.back().end) {
      Frame f = stack.back();
      stack.pop_back();
      if (f.printed) {
        if (!f.empty) p.out += ' ';
        put_close(p.out, f.delim);
        p.glue = false;
      }
    }
  };
  while (i < toks.size()) {
    const Token& t = toks[i];
    switch (t.kind) {
      case TokKind::Ident:
      case TokKind::Literal:
        p.sep();
        p.out += t.text;
        ++i;
        break;
      case TokKind::Punct:
        p.sep();
        p.out += t.ch;
        p.glue = t.spacing == Spacing::Joint;
        ++i;
        break;
      case TokKind::Group: {
        std::size_t end = i + 1 + t.len;
        if (end > toks.size()) end = toks.size();
        bool printed = t.delim != Delim::None || mark_invisible;
        bool empty = t.len == 0;
        if (printed) {
          p.sep();
          put_open(p.out, t.delim);
          // One space inside a non-empty group; an empty one is "()".
          p.glue = false;
          if (empty) p.glue = true;
        }
        stack.push_back({end, t.delim, printed, empty});
        ++i;
        break;
      }
    }
    close_frames();
  }
  return p.out;
}

}  // namespace zv
