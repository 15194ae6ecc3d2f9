// The expansion shared by select! (random order) and select_biased!.
#pragma once

#include "core/token.h"

namespace zv {
class Arena;
}

namespace zv::select {

// `random`: shuffle the cases on every poll; otherwise poll in case order.
TokenVec select_inner(TokenSpan input, bool random, Arena& arena);

}  // namespace zv::select
