// Token text for people: what the tools print and the tests compare. The
// crate hands rustc tokens, never text, so this is not part of it.
#pragma once

#include <string>

#include "core/token.h"

namespace zv {

// Readable token text: trees separated by one space, except that a joint
// punctuation character is followed directly by the next one.
// `(` `)` etc. are printed for groups; an invisible group prints its
// content between "⟦" and "⟧" only when `mark_invisible` is set.
std::string to_string(TokenSpan toks, bool mark_invisible = false);

}  // namespace zv
