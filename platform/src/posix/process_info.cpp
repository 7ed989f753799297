/*
 * Copies the process arguments into strings, renders the current call stack as text and ends the
 * process. For a stack, each frame goes through a chain of fallbacks: the name the dynamic symbol
 * table gives, then the executable's own symbols, then the raw module text.
 */
#include "platform/process_info.hpp"
#include "platform/type_names.hpp"

#include <execinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "posix/own_symbols.hpp"
#include "text/utf8.hpp"

namespace intake::platform {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// Falls back to the name as given when it cannot be demangled, as with plain C functions.
std::string readable_name(const std::string& mangled) {
    if (auto readable = demangled(mangled.c_str())) {
        return *readable;
    }
    return mangled;
}

// backtrace_symbols gives "module(symbol+offset) [address]"; the symbol is empty for
// functions the dynamic symbol table does not name, which the executable's own symbol table
// may still name.
std::string frame_text(std::string_view symbol, const void* address) {
    const auto open = symbol.find('(');
    const auto close = symbol.find(')', open == std::string_view::npos ? 0 : open);
    const std::string_view inside =
        open == std::string_view::npos || close == std::string_view::npos
            ? std::string_view()
            : symbol.substr(open + 1, close - open - 1);
    // "app(main+0x1a) [0x4011]" gives "main"; "app(+0x1a) [0x4011]" gives an empty name and moves
    // on to the lookup by address.
    const std::string_view name = inside.substr(0, inside.find('+'));
    if (!name.empty()) {
        return readable_name(std::string(name));
    }
    if (auto own = posix::own_function_at(address)) {
        return readable_name(*own);
    }
    if (open == std::string_view::npos || close == std::string_view::npos) {
        return std::string(symbol);
    }
    // Keeps "app(+0x1a)" and drops the bracketed address.
    return std::string(symbol.substr(0, close + 1));
}

}  // namespace

std::optional<ProcessArguments> arguments_of_command_line(std::u16string_view) {
    return std::nullopt;
}

ProcessArguments process_arguments(int argc, char** argv) {
    ProcessArguments result;
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) {
        std::string argument(argv[i]);
        // Only the first invalid argument sets the index; it is still stored, so positions keep
        // matching argv.
        if (!result.invalid_index && !text::is_valid_utf8(argument)) {
            result.invalid_index = static_cast<std::size_t>(i);
        }
        result.arguments.push_back(std::move(argument));
    }
    return result;
}

std::string capture_backtrace() {
    void* frames[128];
    const int count = ::backtrace(frames, 128);
    // The strings live inside the one malloc'd block, so freeing the array frees them too. The
    // result is null when allocation fails, and bare addresses are printed instead.
    std::unique_ptr<char*, FreeDeleter> symbols(::backtrace_symbols(frames, count));
    std::string out;
    // Frame 0 is this function itself.
    for (int i = 1; i < count; ++i) {
        char index[32];
        std::snprintf(index, sizeof index, "%4d: ", i - 1);
        out += index;
        if (symbols) {
            out += frame_text(symbols.get()[i], frames[i]);
        } else {
            char address[32];
            std::snprintf(address, sizeof address, "%p", frames[i]);
            out += address;
        }
        out += '\n';
    }
    return out;
}

// Skips atexit handlers, static destructors and the flushing of stdio buffers.
void exit_immediately(int status) {
    ::_exit(status);
}

void abort_process() {
    std::abort();
}

}  // namespace intake::platform
