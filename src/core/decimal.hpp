// Strict signed decimals for statuses and timing arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vesk {

// An optional '+' or '-', then one or more ASCII digits and nothing else,
// within the signed 64-bit range. A lone sign or an empty text is none.
std::optional<std::int64_t> parse_signed_decimal(std::string_view text);

// The same, within the signed 32-bit range.
std::optional<std::int32_t> parse_signed_decimal32(std::string_view text);

}  // namespace vesk
