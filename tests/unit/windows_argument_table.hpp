#pragma once

#include <string>
#include <vector>

namespace intake::platform {

// Arguments that a Windows command line can easily get wrong: white space, empty text,
// double quotes, runs of backslashes before a quote and at the end, and text beyond ASCII
// (two-unit UTF-16 included).
inline const std::vector<std::string>& awkward_arguments() {
    static const std::vector<std::string> table = {
        "",
        " ",
        "a b",
        "\t",
        "tab\tinside",
        " leading space",
        "trailing space ",
        "\"",
        "\"\"",
        "a\"b",
        "\"quoted with spaces\"",
        "\\",
        "\\\\",
        "ends\\",
        "ends with space and backslash \\",
        "two\\\\",
        "a\\\"b",
        "a\\\\\"b",
        "\\\"",
        "\\\\\" x",
        "C:\\Program Files\\Git\\",
        "C:/Program Files/Git/gsd-plan-phase 19",
        "line\nfeed",
        "vertical\vtab",
        "caf\xC3\xA9",
        "\xE6\x97\xA5\xE6\x9C\xAC \xE8\xAA\x9E",
        "emoji \xF0\x9F\x98\x80 here",
        "%PATH% ^& | < >",
        "--message-file=a b\\c\\",
        "*?",
    };
    return table;
}

}  // namespace intake::platform
