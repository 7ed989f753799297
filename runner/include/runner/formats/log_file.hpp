#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/error.hpp"
#include "runner/model/duration.hpp"
#include "runner/model/outcome.hpp"
#include "runner/model/test_case.hpp"

namespace intake::runner {

// The plain-text log of --logfile: one line per finished or listed case, unbuffered.
class LogFile {
public:
    // Creates the file, or empties it when it exists.
    static platform::Result<std::unique_ptr<LogFile>> create(const std::filesystem::path& path);
    ~LogFile();

    platform::Result<void> log_result(const TestCase& test, const TestOutcome& outcome,
                                      const std::optional<Duration>& duration);
    platform::Result<void> log_listed(std::string_view kind_word, const TestCase& test);

    struct Native;

private:
    explicit LogFile(std::unique_ptr<Native> native);
    std::unique_ptr<Native> native_;
};

}  // namespace intake::runner
