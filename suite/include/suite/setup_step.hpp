#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "intake/runner/failure.hpp"
#include "intake/runner/source_location.hpp"
#include "platform/error.hpp"

namespace intake::suite {

// The failure of a step that had to succeed: one fixed sentence and the error.
std::string setup_failure_message(const platform::Error& error);

// Returns the value, or fails the case with the setup-failure message.
template <class T>
T expect_ok(platform::Result<T> result,
            runner::SourceLocation location = runner::SourceLocation::current()) {
    if (!result)
        runner::fail(setup_failure_message(result.error()), location);
    return std::move(result).value();
}
void expect_ok(platform::Result<void> result,
               runner::SourceLocation location = runner::SourceLocation::current());

// The path as UTF-8 naming the same file; fails the case as a setup failure when the path is
// not valid Unicode. `role` says what the text was needed for.
std::string exact_text_of(const std::filesystem::path& path, std::string_view role);

}  // namespace intake::suite
