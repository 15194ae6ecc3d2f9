#include "select/grammar.h"

#include "select/kw.h"

namespace zv::select {

namespace {

// The head of one case, up to but not including `=>`.
bool parse_head(syntax::Parser& p, const Select& sel, CaseHead& head) {
  // Duplicates are reported at the keyword itself, before any of the case
  // is consumed.
  if (kw::complete::peek(p)) {
    if (sel.complete_body) {
      p.fail_at(p.peek()->span, "multiple `complete` cases found, only one allowed");
      return false;
    }
    if (!kw::complete::parse(p)) return false;
    head.kind = CaseHead::complete;
    return true;
  }
  if (p.peek_keyword("default")) {
    if (sel.default_body) {
      p.fail_at(p.peek()->span, "multiple `default` cases found, only one allowed");
      return false;
    }
    p.eat_keyword("default");
    head.kind = CaseHead::default_;
    return true;
  }
  const syntax::Pat* pat = p.parse_pat_top();
  if (!pat || !p.expect_punct("=")) return false;
  const syntax::Expr* fut = p.parse_expr();
  if (!fut) return false;
  head = CaseHead{CaseHead::branch, pat, fut};
  return true;
}

}  // namespace

bool parse_select(syntax::Parser& p, Select& out) {
  while (!p.at_end()) {
    CaseHead head;
    if (!parse_head(p, out, head) || !p.expect_punct("=>")) return false;
    const syntax::Expr* body = p.parse_arm_body();
    if (!body) return false;

    // Only a plain block may stand without its comma before the next case.
    if (body->is_block || p.at_end()) {
      p.eat_punct(",");
    } else if (!p.expect_punct(",")) {
      return false;
    }

    if (head.kind == CaseHead::complete) {
      out.complete_body = body;
    } else if (head.kind == CaseHead::default_) {
      out.default_body = body;
    } else {
      out.future_exprs.push_back(head.future);
      out.handlers.emplace_back(head.pattern, body);
    }
  }
  return true;
}

}  // namespace zv::select
