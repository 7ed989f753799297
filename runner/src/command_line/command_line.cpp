#include "runner/command_line/command_line.hpp"

#include "platform/path_text.hpp"

#include <cstdint>
#include <limits>
#include <string_view>

#include "platform/console.hpp"
#include "platform/environment.hpp"
#include "platform/path_text.hpp"
#include "platform/thread.hpp"
#include "runner/command_line/help_text.hpp"
#include "runner/command_line/option_scanner.hpp"
#include "runner/execution/failure_notice.hpp"
#include "text/decimal.hpp"

namespace intake::runner {

namespace {

constexpr std::string_view unstable_setting = "INTAKE_ENABLE_UNSTABLE";
constexpr std::string_view capture_setting = "INTAKE_NO_CAPTURE";
constexpr std::string_view shuffle_setting = "INTAKE_SHUFFLE";
constexpr std::string_view seed_setting = "INTAKE_SHUFFLE_SEED";
constexpr std::string_view threads_setting = "INTAKE_TEST_THREADS";

// A number in the command line's syntax: an optional "+" and one or more decimal digits,
// no more than `max`. On failure, `reason` names what was wrong.
struct ParsedNumber {
    std::uint64_t value = 0;
    std::string_view reason;  // empty when the text was a number
};

ParsedNumber parse_number(std::string_view text, std::uint64_t max) {
    const text::Decimal parsed = text::parse_decimal(text, max);
    if (parsed.value) {
        return {*parsed.value, {}};
    }
    switch (parsed.error) {
        case text::DecimalError::empty:
            return {0, "cannot parse integer from empty string"};
        case text::DecimalError::invalid_digit:
            return {0, "invalid digit found in string"};
        case text::DecimalError::too_large:
            break;
    }
    return {0, "number too large to fit in target type"};
}

constexpr std::uint64_t word_max = std::numeric_limits<std::size_t>::max();
constexpr std::uint64_t seed_max = std::numeric_limits<std::uint64_t>::max();

// Set to anything but "0", the empty value included.
bool switch_on(std::string_view setting) {
    const auto value = platform::env_text(setting);
    return value && *value != "0";
}

std::string gated_flag(std::string_view flag) {
    return "The \"" + std::string(flag) +
           "\" flag is only accepted on the nightly compiler with -Z unstable-options";
}

// Checks a successful scan in a fixed order: the first problem found is the one reported.
ParseResult validate(const ScanResult& found) {
    RunOptions options;

    bool gate_open = false;
    if (found.occurred("Z")) {
        if (!platform::env_text(unstable_setting)) {
            return CommandLineError{"the option `Z` is only accepted on the nightly compiler"};
        }
        if (found.first_value("Z") != "unstable-options") {
            return CommandLineError{"Unrecognized option to `Z`"};
        }
        gate_open = true;
    }

    for (std::string_view flag : {"force-run-in-process", "exclude-should-panic", "fail-fast",
                                  "report-time", "ensure-time"}) {
        if (!gate_open && found.occurred(flag)) {
            return CommandLineError{gated_flag(flag)};
        }
    }
    options.force_run_in_process = found.occurred("force-run-in-process");
    options.exclude_should_panic = found.occurred("exclude-should-panic");
    options.fail_fast = found.occurred("fail-fast");

    if (found.occurred("report-time") || found.occurred("ensure-time")) {
        options.time_limits = TimeLimits::from_environment(found.occurred("ensure-time"));
    }

    if (found.occurred("shuffle")) {
        if (!gate_open) {
            return CommandLineError{gated_flag("shuffle")};
        }
        options.shuffle = true;
    } else if (gate_open) {
        options.shuffle = switch_on(shuffle_setting);
    }

    if (const auto seed = found.first_value("shuffle-seed")) {
        if (!gate_open) {
            return CommandLineError{
                "The \"shuffle-seed\" option is only accepted on the nightly compiler with "
                "-Z unstable-options"};
        }
        const ParsedNumber parsed = parse_number(*seed, seed_max);
        if (!parsed.reason.empty()) {
            return CommandLineError{"argument for --shuffle-seed must be a number (error: " +
                                    std::string(parsed.reason) + ")"};
        }
        options.shuffle_seed = parsed.value;
    } else if (gate_open) {
        if (const auto value = platform::env_text(seed_setting)) {
            const ParsedNumber parsed = parse_number(*value, seed_max);
            if (!parsed.reason.empty()) {
                fatal_error(std::string(seed_setting) + " is `" + *value +
                            "`, should be a number.");
            }
            options.shuffle_seed = parsed.value;
        }
    }

    const bool quiet = found.occurred("quiet");
    options.exact = found.occurred("exact");
    options.list = found.occurred("list");
    options.skip = found.values("skip");
    options.run_benchmarks = found.occurred("bench");
    options.run_test_cases = !found.occurred("bench") || found.occurred("test");

    if (const auto path = found.first_value("logfile")) {
        options.logfile = platform::path_from_utf8(*path);
    }

    const bool include_ignored = found.occurred("include-ignored");
    const bool only_ignored = found.occurred("ignored");
    if (include_ignored && only_ignored) {
        return CommandLineError{
            "the options --include-ignored and --ignored are mutually exclusive"};
    }
    options.ignored_mode = include_ignored ? IgnoredMode::Include
                           : only_ignored  ? IgnoredMode::Only
                                           : IgnoredMode::Respect;

    options.filters = found.free_arguments();

    if (found.occurred("nocapture") || found.occurred("no-capture")) {
        options.no_capture = true;
    } else {
        options.no_capture = switch_on(capture_setting);
    }

    if (const auto threads = found.first_value("test-threads")) {
        const ParsedNumber parsed = parse_number(*threads, word_max);
        if (!parsed.reason.empty()) {
            return CommandLineError{"argument for --test-threads must be a number > 0 (error: " +
                                    std::string(parsed.reason) + ")"};
        }
        if (parsed.value == 0) {
            return CommandLineError{"argument for --test-threads must not be 0"};
        }
        options.test_threads = static_cast<std::size_t>(parsed.value);
    }

    if (const auto color = found.first_value("color")) {
        if (*color == "auto") {
            options.color = ColorMode::Auto;
        } else if (*color == "always") {
            options.color = ColorMode::Always;
        } else if (*color == "never") {
            options.color = ColorMode::Never;
        } else {
            return CommandLineError{"argument for --color must be auto, always, or never (was " +
                                    *color + ")"};
        }
    }

    if (const auto format = found.first_value("format")) {
        if (*format == "pretty") {
            options.format = ReportFormat::Pretty;
        } else if (*format == "terse") {
            options.format = ReportFormat::Terse;
        } else if (*format == "json" || *format == "junit") {
            if (!gate_open) {
                return CommandLineError{
                    "The \"" + *format +
                    "\" format is only accepted on the nightly compiler with -Z unstable-options"};
            }
            options.format = *format == "json" ? ReportFormat::Json : ReportFormat::Junit;
        } else {
            return CommandLineError{
                "argument for --format must be pretty, terse, json or junit (was " + *format + ")"};
        }
    } else {
        options.format = quiet ? ReportFormat::Terse : ReportFormat::Pretty;
    }

    options.show_output = found.occurred("show-output");

    // Last, so that nothing is written for a command line that is refused.
    if (options.logfile) {
        (void)platform::write_std(platform::StdStream::Error, "warning: `--logfile` is deprecated");
    }
    return options;
}

}  // namespace

ParseResult parse_command_line(const std::vector<std::string>& arguments) {
    ScanOutcome outcome = scan(scanned_options(), arguments);
    if (auto* error = std::get_if<ScanError>(&outcome)) {
        return CommandLineError{std::move(error->message)};
    }
    const ScanResult& found = std::get<ScanResult>(outcome);
    if (found.occurred("help")) {
        const std::string text = help_text(arguments.empty() ? "..." : arguments.front());
        // A reader that has gone away does not make help a failure.
        (void)platform::write_std(platform::StdStream::Output, text);
        return HelpShown{};
    }
    return validate(found);
}

std::size_t thread_count(const RunOptions& options) {
    if (options.test_threads) {
        return *options.test_threads;
    }
    if (const auto value = platform::env_text(threads_setting)) {
        const ParsedNumber parsed = parse_number(*value, word_max);
        if (!parsed.reason.empty() || parsed.value == 0) {
            fatal_error(std::string(threads_setting) + " is `" + *value +
                        "`, should be a positive integer.");
        }
        return static_cast<std::size_t>(parsed.value);
    }
    const std::size_t processors = platform::processor_count();
    return processors == 0 ? 1 : processors;
}

}  // namespace intake::runner
