#pragma once

#include <string_view>

namespace intake::jex {

// A body of nothing but whitespace carries no reminder.
bool is_blank_body(std::string_view body);

// Whether the body is a drive path under the Git installation directory, such as
// "C:/Program Files/Git/plan 19" or "d:\program files (x86)\git". A POSIX-emulation shell on
// Windows rewrites an argument that starts with "/" into that form before the tool sees it,
// so such a body is almost certainly not what the user typed. Surrounding whitespace is
// ignored.
bool is_mangled_git_path(std::string_view body);

}  // namespace intake::jex
