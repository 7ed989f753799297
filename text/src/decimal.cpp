/*
 * Drops a leading plus, checks that the rest is digits alone, then builds the value from the left.
 */
#include "text/decimal.hpp"

namespace intake::text {

Decimal parse_decimal(std::string_view text, std::uint64_t max) {
    if (text.empty()) {
        return {std::nullopt, DecimalError::empty};
    }
    std::string_view digits = text;
    // Only one plus goes, so "++5" fails the digit check.
    if (digits.front() == '+') {
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return {std::nullopt, DecimalError::invalid_digit};
    }
    // Leading zeros add nothing: "007" gives 7.
    std::uint64_t value = 0;
    for (char c : digits) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (max - digit) / 10) {
            return {std::nullopt, DecimalError::too_large};
        }
        value = value * 10 + digit;
    }
    return {value, DecimalError::empty};
}

}  // namespace intake::text
