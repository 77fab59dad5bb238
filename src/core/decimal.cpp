/*
 * Parses signed integers without ever overflowing, by gathering an unsigned magnitude against a
 * limit that depends on the sign. The 32-bit form parses at full width and then narrows after a
 * range check.
 */
#include "core/decimal.hpp"

#include <limits>

namespace vesk {

std::optional<std::int64_t> parse_signed_decimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulate the magnitude unsigned so that the most negative value fits.
  const std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
  std::uint64_t magnitude = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // At 922337203685477580 with digit 8, the negative limit still admits the digit, while the
    // positive limit, one lower, rejects it.
    if (magnitude > (limit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  if (!negative) return static_cast<std::int64_t>(magnitude);
  // The most negative value has no positive counterpart in 64 bits, so negating it would overflow;
  // it is returned directly.
  return magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                            : -static_cast<std::int64_t>(magnitude);
}

std::optional<std::int32_t> parse_signed_decimal32(std::string_view text) {
  const auto value = parse_signed_decimal(text);
  if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
      *value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

}  // namespace vesk
