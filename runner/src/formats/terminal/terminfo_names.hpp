#pragma once

#include <span>
#include <string_view>

namespace intake::runner::formats {

// The short names of the standard boolean, number and string capabilities, indexed by
// their position in a compiled terminal description.
std::span<const std::string_view> standard_boolean_names();
std::span<const std::string_view> standard_number_names();
std::span<const std::string_view> standard_string_names();

}  // namespace intake::runner::formats
