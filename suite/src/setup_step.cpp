#include "suite/setup_step.hpp"

#include "platform/path_text.hpp"

namespace intake::suite {

std::string setup_failure_message(const platform::Error& error) {
    return "a step that had to succeed returned an error: " + error.debug();
}

void expect_ok(platform::Result<void> result, runner::SourceLocation location) {
    if (!result)
        runner::fail(setup_failure_message(result.error()), location);
}

std::string exact_text_of(const std::filesystem::path& path, std::string_view role) {
    if (auto text = platform::exact_utf8_of(path)) {
        return std::move(*text);
    }
    // Arguments and variables reach the tool as Unicode text; a lossy copy would name
    // another file.
    runner::fail(setup_failure_message(
        platform::Error::custom(
            platform::ErrorKind::InvalidInput,
            "the path is not valid Unicode and cannot be passed as " + std::string(role))
            .with_path(path)));
}

}  // namespace intake::suite
