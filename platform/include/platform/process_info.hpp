#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace intake::platform {

// The process arguments as UTF-8, program name first. The platform may ignore argv and
// read the arguments from the system (Windows reads its wide command line).
struct ProcessArguments {
    std::vector<std::string> arguments;
    // The position of the first argument that is not valid Unicode, if any.
    std::optional<std::size_t> invalid_index;
};
ProcessArguments process_arguments(int argc, char** argv);

// The arguments of a Windows command line as process_arguments reads the process's own:
// split by CommandLineToArgvW and converted to UTF-8, a lone surrogate making its argument
// not valid Unicode. Nothing where the system has no such command lines.
std::optional<ProcessArguments> arguments_of_command_line(std::u16string_view line);

// A readable rendering of the calling thread's stack, for failure notices.
std::string capture_backtrace();

// A readable name of the type of the exception being handled, or of a type id.
std::string current_exception_type_name();
std::string demangle(const std::type_info& type);

// Ends the process at once with the status: no static destructors and no unwinding.
// The caller flushes what must be written first.
[[noreturn]] void exit_immediately(int status);

// Ends the process abnormally, as an uncaught failure does.
[[noreturn]] void abort_process();

}  // namespace intake::platform
