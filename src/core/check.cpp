#include "core/check.h"

#include <stdexcept>

namespace zv {

// Out of line, so that a check costs its callers a compare and a branch.
void internal_failure(const char* what) { throw std::logic_error(what); }

}  // namespace zv
