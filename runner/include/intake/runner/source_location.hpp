/*
 * Gives the runner one type for a place in source code: std::source_location where the library's
 * feature macro announces it, otherwise a small class with the same current(), file_name(), line()
 * and column(), so code keeping to those calls compiles with either.
 */
#pragma once

#include <cstdint>
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace intake::runner {

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
// Standard libraries whose compiler lacks the builtin behind std::source_location (clang
// before 15 with libstdc++) still offer the older per-field builtins.
class SourceLocation {
public:
    // The builtins must stay default arguments, since there they yield the caller's position; in
    // the body they would name this header instead.
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            std::uint_least32_t line = __builtin_LINE(),
                                            std::uint_least32_t column = __builtin_COLUMN()) {
        SourceLocation location;
        location.file_ = file;
        location.line_ = line;
        location.column_ = column;
        return location;
    }
    constexpr const char* file_name() const { return file_; }
    constexpr std::uint_least32_t line() const { return line_; }
    constexpr std::uint_least32_t column() const { return column_; }

private:
    const char* file_ = "";
    std::uint_least32_t line_ = 0;
    std::uint_least32_t column_ = 0;
};
#endif

}  // namespace intake::runner
