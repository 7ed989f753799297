#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/error.hpp"

namespace intake::runner::formats {

// A parameter or stack value of a parameterized string: a number or a text.
using TerminfoValue = std::variant<std::int32_t, std::string>;

// The static variables A-Z, which keep their values from one expansion to the next of the
// same terminal. The dynamic variables a-z live for one expansion only.
struct TerminfoStatics {
    std::array<TerminfoValue, 26> values{};
};

// Expands a parameterized capability string with up to nine parameters; a missing
// parameter is the number 0. Malformed strings, a stack that runs empty and values of the
// wrong type give an error.
platform::Result<std::string> expand_terminfo(std::string_view capability,
                                              std::span<const TerminfoValue> parameters,
                                              TerminfoStatics& statics);

}  // namespace intake::runner::formats
