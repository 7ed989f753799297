#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace intake::text {

enum class DecimalError {
    empty,          // no text at all
    invalid_digit,  // a character other than a digit (a lone "+" included)
    too_large,      // digits only, but a value above the maximum
};

// An unsigned decimal number: one optional "+", then digits only. A bad character anywhere is
// reported before the size of the digits in front of it.
struct Decimal {
    std::optional<std::uint64_t> value;
    DecimalError error = DecimalError::empty;  // when there is no value
};
Decimal parse_decimal(std::string_view text, std::uint64_t max = UINT64_MAX);

}  // namespace intake::text
