// Broken expansions for the crate's fault entry (see core_failure.rs), as
// the bug of an expansion would write them: the input's first identifier
// picks one.
#include <cstdint>
#include <vector>

#include "core/arena.h"
#include "core/builder.h"
#include "core/token.h"

zv::TokenVec zv_fault_seam(std::uint32_t, const std::vector<zv::TokenVec>& inputs, zv::Arena& arena) {
  const zv::TokenVec& in = inputs.at(0);
  if (!in.empty() && in[0].is_ident("group_left_open"))
    return zv::build(arena, [&](zv::Builder& b) { b.ident("f").open(zv::Delim::Paren); });
  // An identifier that no host takes: the bridge cannot rebuild the output.
  zv::TokenVec out(1);
  out[0].text = "1x";
  return out;
}
