// Windows command-line quoting against the documented splitting rules: every argument
// vector comes back unchanged from the joined command line.
//
// The input is split into arguments at NUL bytes, which no command line can hold; the
// first piece, without its double quotes, is the program name.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.hpp"
#include "platform/windows_quoting.hpp"
#include "tests/support/windows_argv_reference.hpp"

using intake::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> pieces;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\0');
        pieces.emplace_back(bytes.substr(0, end));
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    }
    std::string program = pieces.empty() ? std::string("C:\\tools\\jex.exe") : pieces.front();
    program.erase(std::remove(program.begin(), program.end(), '"'), program.end());
    const std::span<const std::string> arguments =
        pieces.empty() ? std::span<const std::string>() : std::span(pieces).subspan(1);

    const std::string line = intake::platform::join_windows_command_line(program, arguments);
    std::vector<std::string> expected{program};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    require(intake::test::reference_split(line) == expected,
            "the command line splits into other arguments");

    for (const std::string& argument : arguments) {
        const std::string quoted = intake::platform::quote_windows_argument(argument);
        require(
            intake::test::reference_split("p " + quoted) == std::vector<std::string>{"p", argument},
            "one quoted argument reads back different");
        const bool plain =
            !argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos;
        require(!plain || quoted == argument, "a plain argument got quotes");
    }
    return 0;
}
