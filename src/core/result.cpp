/*
 * Copies strerror's text at once, as later calls may overwrite it.
 */
#include "core/result.hpp"

#include <cstring>

namespace vesk {

Error system_error(int err) { return Error{std::strerror(err), err}; }

}  // namespace vesk
