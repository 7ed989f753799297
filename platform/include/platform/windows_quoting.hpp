#pragma once

#include <span>
#include <string>
#include <string_view>

namespace intake::platform {

// One argument quoted so that the Windows C runtime and CommandLineToArgvW read it back
// unchanged: left bare when it is not empty and holds no space, tab, line feed, vertical
// tab or double quote; otherwise enclosed in double quotes, with every double quote
// escaped and the backslashes before a double quote or the closing quote doubled.
std::string quote_windows_argument(std::string_view argument);

// The command line for starting `program` with `arguments`. The program name always gets
// quotes: the first word follows other rules (a backslash there is never an escape), so it
// must not contain a double quote.
std::string join_windows_command_line(std::string_view program,
                                      std::span<const std::string> arguments);

}  // namespace intake::platform
