#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace intake::text {

// The pieces one after another, in a block of exactly their size: a message around a large
// text then costs one copy of it, not one for each growth of the message.
std::string concat(std::initializer_list<std::string_view> pieces);

}  // namespace intake::text
