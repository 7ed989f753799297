#include "suite/tool_timeout.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

namespace intake::suite {

std::optional<ToolTimeout> parse_tool_timeout(std::string_view text) {
    const auto point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    auto digits = [](std::string_view part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(whole) || (point != std::string_view::npos && !digits(fraction))) {
        return std::nullopt;
    }
    // Positive is a matter of the digits: a value too small for a double is positive too.
    if (text.find_first_of("123456789") == std::string_view::npos) {
        return std::nullopt;
    }
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error == std::errc::result_out_of_range || (error == std::errc() && !(seconds > 0))) {
        // Beyond what a double holds, one way or the other: below, it is the shortest limit.
        const bool large = whole.find_first_not_of('0') != std::string_view::npos;
        seconds = large ? std::numeric_limits<double>::max() : 0;
    } else if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    // Past a century the limit is as good as none, and the clock's range stays clear.
    constexpr double longest = 100.0 * 365 * 24 * 3600;
    const auto length = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::min(seconds, longest)));
    // The shortest limit the clock can measure, for a value below its resolution.
    return ToolTimeout{std::string(text), std::max(length, std::chrono::steady_clock::duration(1))};
}

namespace {
// A value that cannot be used, reported at the place that judged it.
Unexpected<runner::FatalReport> fatal_report(
    std::string message, runner::SourceLocation location = runner::SourceLocation::current()) {
    return Unexpected(runner::FatalReport(std::move(message), location));
}
}  // namespace

Result<std::optional<ToolTimeout>, runner::FatalReport> tool_timeout_from(
    const runner::EnvironmentSettings& settings) {
    const platform::EnvValue* value = settings.value(tool_timeout_setting);
    if (value == nullptr || !value->text) {
        if (value != nullptr) {
            return fatal_report(std::string(tool_timeout_setting) +
                                " is not valid Unicode, should be a positive number of seconds.");
        }
        // Unset, the tool may run as long as it takes.
        return std::optional<ToolTimeout>();
    }
    auto timeout = parse_tool_timeout(*value->text);
    if (!timeout) {
        return fatal_report(std::string(tool_timeout_setting) + " is `" + *value->text +
                            "`, should be a positive number of seconds.");
    }
    return timeout;
}

}  // namespace intake::suite
