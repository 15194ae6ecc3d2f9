// Every kind of internal check, made to fail through zv_expand as a bug in
// an expansion would: the call comes back with status 1 and the check's
// message, and the process lives on. The broken expansions run through the
// seam that this test's build of core/abi.cpp adds (ZV_FAULT_SEAM).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/abi.h"
#include "core/arena.h"
#include "core/builder.h"
#include "core/byte_writer.h"
#include "core/check.h"
#include "core/codec.h"
#include "core/text_run.h"
#include "syntax/parser.h"

namespace zv::syntax {

// The parser's private guards, as a broken grammar would misuse them.
struct ParserAccess {
  static void enter_group_at_cursor(Parser& p) { Parser::GroupScope scope(p); }
  static void reset_inside_group(Parser& p) {
    Parser::Mark m = p.mark();
    Parser::GroupScope scope(p);
    p.reset(m);
  }
};

}  // namespace zv::syntax

namespace {

using namespace zv;

enum Fault : std::uint32_t {
  kNone,
  kGroupLeftOpen,
  kCloseWithoutOpen,
  kCountsDiffer,
  kFailureInsideOpenGroup,
  kWriterOverrun,
  kWriterChIfAtEnd,
  kWriterPatchUnwritten,
  kRunHoldsEntry,
  kRunTooDeep,
  kScopeWithoutGroup,
  kResetInsideScope,
  kErrorWithoutFailure,
  kSilentGrammar,
  kRangeOfAnotherStream,
  kSpliceEdited,
  kTemplateRejected,
};

constexpr std::uint32_t kFaultSeam = 1000;  // core/abi.cpp

Token group_token(std::uint32_t len) {
  Token t;
  t.kind = TokKind::Group;
  t.delim = Delim::Paren;
  t.len = len;
  return t;
}

// Writes a text run over `toks`, classified as `classes`, into a block of
// ample size.
void write_text_run(const TokenVec& toks, const std::vector<RunClass>& classes) {
  std::vector<std::uint8_t> block(1024);
  ByteWriter w(block.data(), block.size());
  write_run(toks, classes.data(), 0, static_cast<std::uint32_t>(toks.size()), w);
}

}  // namespace

// The input is `x (y)`.
TokenVec zv_fault_seam(std::uint32_t fault, const std::vector<TokenVec>& inputs, Arena& arena) {
  const TokenVec& in = inputs.at(0);
  switch (static_cast<Fault>(fault)) {
    case kNone:
      return build(arena, [&](Builder& b) { b.q("f"_q).open(Delim::Paren).append(in).close(); });
    case kGroupLeftOpen:  // a template with its `close()` dropped
      return build(arena, [&](Builder& b) { b.q("f"_q).open(Delim::Paren).append(in); });
    case kCloseWithoutOpen:
      return build(arena, [&](Builder& b) { b.q("f"_q).close(); });
    case kCountsDiffer: {
      int pass = 0;
      return build(arena, [&](Builder& b) {
        b.q("f"_q);
        if (pass++ > 0) b.q("g"_q);
      });
    }
    case kFailureInsideOpenGroup:  // unwinds through a builder with a group open
      return build(arena, [&](Builder& b) {
        b.open(Delim::Brace);
        internal_check(false, "a check inside an open group");
      });
    case kWriterOverrun: {
      std::uint8_t block[3];
      ByteWriter(block, sizeof block).u32(1);
      break;
    }
    case kWriterChIfAtEnd: {  // the byte not kept would still be stored past the end
      std::uint8_t block[2];
      ByteWriter w(block, sizeof block);
      w.ch('a');
      w.ch('b');
      w.ch_if(' ', false);
      break;
    }
    case kWriterPatchUnwritten: {
      std::uint8_t block[8];
      ByteWriter w(block, sizeof block);
      w.u8(0);
      w.patch_u32(0, 1);
      break;
    }
    case kRunHoldsEntry:
      write_text_run({in[0]}, {RunClass::None});
      break;
    case kRunTooDeep: {  // 40 groups nested, all classified as run groups
      TokenVec toks;
      for (std::uint32_t i = 0; i < 40; ++i) toks.push_back(group_token(39 - i));
      write_text_run(toks, std::vector<RunClass>(toks.size(), RunClass::Group));
      break;
    }
    case kScopeWithoutGroup: {
      syntax::Parser p(in, arena);
      syntax::ParserAccess::enter_group_at_cursor(p);  // at `x`
      break;
    }
    case kResetInsideScope: {
      syntax::Parser p(TokenSpan(in).subspan(1), arena);
      syntax::ParserAccess::reset_inside_group(p);  // at `(y)`
      break;
    }
    case kErrorWithoutFailure: {
      syntax::Parser p(in, arena);
      (void)p.error();
      break;
    }
    case kSilentGrammar:  // a grammar that fails and records nothing
      (void)syntax::parse_top_level(in, arena, [](syntax::Parser&) { return false; });
      break;
    case kRangeOfAnotherStream: {  // `x` of one parse split by `y` of another
      syntax::Parser p(TokenSpan(in).subspan(0, 1), arena);
      syntax::Parser q(TokenSpan(in).subspan(2), arena);
      (void)p.parse_expr()->range.before(q.parse_expr()->range);
      break;
    }
    case kSpliceEdited: {
      TokenVec out{in[0]};
      out[0].text = "z";
      return out;
    }
    case kTemplateRejected:  // `1.5` is one float literal, which templates do not hold
      return build(arena, [&](Builder& b) { b.q("f(1.5)"_q); });
  }
  return {};
}

namespace {

TEST(InternalChecks, EachFailsTheCallWithItsMessage) {
  struct Case {
    Fault fault;
    const char* message;  // after "internal error: "; null: expands
  } cases[] = {
      {kNone, nullptr},
      {kGroupLeftOpen, "an expansion opened a group and did not close it"},
      {kCloseWithoutOpen, "an expansion closed a group it did not open"},
      {kCountsDiffer, "an expansion wrote another number of tokens than it counted"},
      {kFailureInsideOpenGroup, "a check inside an open group"},
      {kWriterOverrun, "token buffer written past its reserved size"},
      {kWriterChIfAtEnd, "token buffer written past its reserved size"},
      {kWriterPatchUnwritten, "token buffer patched outside what was written"},
      {kRunHoldsEntry, "a text run holds a token classified as an entry"},
      {kRunTooDeep, "a text run nests deeper than its classification allows"},
      {kScopeWithoutGroup, "parser: entered a group where there is none"},
      {kResetInsideScope, "parser: reset to a mark while a scope made after it is open"},
      {kErrorWithoutFailure, "parser: asked for the error of a parse that did not fail"},
      {kSilentGrammar, "parser: a grammar failed without recording an error"},
      {kRangeOfAnotherStream, "syntax: a range split by one of another stream or place"},
      {kSpliceEdited, "a spliced input tree was edited"},
      {kTemplateRejected, "a template of the expansion cannot be lexed"},
  };
  // x (y)
  TokenVec in(3);
  in[0].kind = in[2].kind = TokKind::Ident;
  in[0].text = "x";
  in[2].text = "y";
  in[1] = group_token(1);
  std::vector<std::uint8_t> buf = {1, 0, 0, 0};
  std::vector<std::uint8_t> stream = encode_stream_plain(in);
  buf.insert(buf.end(), stream.begin(), stream.end());

  for (const Case& c : cases) {
    ZvOutput o = zv_expand(kFaultSeam + c.fault, buf.data(), buf.size());
    std::string text(reinterpret_cast<const char*>(o.data), o.len);
    if (c.message) {
      EXPECT_EQ(o.status, 1) << "fault " << c.fault;
      EXPECT_EQ(text, std::string("internal error: ") + c.message) << "fault " << c.fault;
    } else {
      EXPECT_EQ(o.status, 0) << "fault " << c.fault << ": " << text;
    }
    zv_free(o.data, o.len);
  }
}

}  // namespace
