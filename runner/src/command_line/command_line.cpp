/*
 * Turns the process arguments and the settings into one RunOptions value, a help text or an error.
 * parse_command_line scans first, answers a help request next and validates last, so --help wins
 * over contradictory flags but not over a line the scanner refuses. validate returns at its first
 * problem, as a CommandLineError for a bad argument and a FatalReport for a bad setting. The
 * thread-count setting is not read there: thread_count looks at it in a separate call. Numbers
 * from both sources go through parse_number.
 */
#include "command_line/command_line.hpp"

#include <cstdint>
#include <limits>
#include <string_view>

#include "command_line/help_text.hpp"
#include "command_line/option_scanner.hpp"
#include "platform/path_text.hpp"
#include "platform/thread.hpp"
#include "text/decimal.hpp"

namespace intake::runner {

namespace {

// A number in the command line's syntax: an optional "+" and one or more decimal digits,
// no more than `max`. On failure, `reason` names what was wrong.
struct ParsedNumber {
    // Stays 0 on failure, which is also a valid number, so callers look at `reason` before they
    // use it.
    std::uint64_t value = 0;
    std::string_view reason;  // empty when the text was a number
};

// The reasons are string literals, so the views in the result stay valid after the call.
ParsedNumber parse_number(std::string_view text, std::uint64_t max) {
    const text::Decimal parsed = text::parse_decimal(text, max);
    if (parsed.value) {
        return {*parsed.value, {}};
    }
    // too_large leaves the switch for the return below it, which also gives every path through the
    // function a result.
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

// Numbers parsed up to this bound are later cast to std::size_t, and the bound is what keeps those
// casts from cutting digits off.
constexpr std::uint64_t word_max = std::numeric_limits<std::size_t>::max();
// A seed keeps its full 64 bits even where std::size_t is narrower.
constexpr std::uint64_t seed_max = std::numeric_limits<std::uint64_t>::max();

// Only builds the message; the callers have already found the gate shut.
std::string gated_flag(std::string_view flag) {
    return "The \"" + std::string(flag) +
           "\" flag is only accepted on the nightly compiler with -Z unstable-options";
}

// Checks a successful scan in a fixed order: the first problem found is the one reported.
ParseResult refuse(std::string message) {
    // Wrapped twice: CommandLineError picks the alternative of ParseError, and Unexpected puts it
    // on the failing side of the result.
    return Unexpected(ParseError(CommandLineError{std::move(message)}));
}

// The counterpart of refuse for settings: the other alternative lets the caller tell a bad setting
// from a bad command line.
ParseResult fatal(FatalReport report) {
    return Unexpected(ParseError(std::move(report)));
}

std::string quoted_setting(Setting setting, const std::string& value) {
    return std::string(setting_name(setting)) + " is `" + value + "`";
}

// The shard of a run, when the test runner outside asked for one. It sets both settings or
// neither, so one without the other is as unusable as a value that is not a number.
Result<std::optional<Shard>, FatalReport> shard_from(const EnvironmentSettings& settings) {
    const auto& total_text = settings.text(Setting::TotalShards);
    const auto& index_text = settings.text(Setting::ShardIndex);
    // An empty optional in a successful result means that the run is not sharded, which is
    // different from an error.
    if (!total_text && !index_text) {
        return std::optional<Shard>();
    }
    if (!total_text || !index_text) {
        // Exactly one of the two is set here, so looking at total_text alone settles both names.
        const Setting given = total_text ? Setting::TotalShards : Setting::ShardIndex;
        const Setting missing = total_text ? Setting::ShardIndex : Setting::TotalShards;
        return Unexpected(FatalReport(std::string(setting_name(given)) + " is set but " +
                                      std::string(setting_name(missing)) + " is not."));
    }
    // The total is checked before the index, so that the comparison below has a usable bound.
    const ParsedNumber total = parse_number(*total_text, word_max);
    if (!total.reason.empty() || total.value == 0) {
        return Unexpected(FatalReport(quoted_setting(Setting::TotalShards, *total_text) +
                                      ", should be a positive integer."));
    }
    const ParsedNumber index = parse_number(*index_text, word_max);
    if (!index.reason.empty()) {
        return Unexpected(FatalReport(quoted_setting(Setting::ShardIndex, *index_text) +
                                      ", should be a number."));
    }
    // Indices count from 0: with a total of 4, the values 0 to 3 pass and 4 is refused.
    if (index.value >= total.value) {
        return Unexpected(FatalReport(
            quoted_setting(Setting::ShardIndex, *index_text) + ", should be below " +
            std::string(setting_name(Setting::TotalShards)) + " (" + *total_text + ")."));
    }
    return std::optional<Shard>(
        Shard{static_cast<std::size_t>(index.value), static_cast<std::size_t>(total.value)});
}

// Fills a local RunOptions that leaves only on success, so no caller sees a half-filled one. The
// order of the checks shows in the message: `--ignored --include-ignored --test-threads 0` is
// refused for the two ignore flags, because the thread count is looked at later.
ParseResult validate(const ScanResult& found, const EnvironmentSettings& settings) {
    RunOptions options;

    bool gate_open = false;
    if (found.occurred(OptionId::Unstable)) {
        // The gate needs two things: this setting must be present, its text not being looked at
        // here, and the argument of -Z must be exactly `unstable-options`. Everything gated below
        // relies on `gate_open`, so this block has to come first.
        if (!settings.text(Setting::EnableUnstable)) {
            return refuse("the option `Z` is only accepted on the nightly compiler");
        }
        if (found.first_value(OptionId::Unstable) != "unstable-options") {
            return refuse("Unrecognized option to `Z`");
        }
        gate_open = true;
    }

    for (const OptionId flag : {OptionId::ForceRunInProcess, OptionId::ExcludeShouldPanic,
                                OptionId::FailFast, OptionId::ReportTime, OptionId::EnsureTime}) {
        // Indexing the table by the enum value works because the table's order is checked against
        // the enum at compile time.
        if (!gate_open && found.occurred(flag)) {
            return refuse(gated_flag(scanned_options()[static_cast<std::size_t>(flag)].long_name));
        }
    }
    options.force_run_in_process = found.occurred(OptionId::ForceRunInProcess);
    options.exclude_should_panic = found.occurred(OptionId::ExcludeShouldPanic);
    // The outside test runner's fail-fast needs no gate: it is not a flag of the command line.
    options.fail_fast = found.occurred(OptionId::FailFast) ||
                        settings.text(Setting::RunnerFailFast) == std::optional<std::string>("1");

    // The limits are read only when one of the two flags is given, so an unusable threshold
    // setting does not stop a run without them.
    if (found.occurred(OptionId::ReportTime) || found.occurred(OptionId::EnsureTime)) {
        auto limits = TimeLimits::from_settings(settings, found.occurred(OptionId::EnsureTime));
        if (!limits) {
            return fatal(std::move(limits).error());
        }
        options.time_limits = *limits;
    }

    if (found.occurred(OptionId::Shuffle)) {
        if (!gate_open) {
            return refuse(gated_flag("shuffle"));
        }
        options.shuffle = true;
    } else if (gate_open) {
        // With the gate shut the setting is passed over silently, whereas the flag above is
        // refused.
        options.shuffle = settings.switched_on(Setting::Shuffle);
    }

    // A seed on the command line hides the setting completely: the setting's text is then not
    // parsed, and a bad value in it is no error. Only the seed is stored here; options.shuffle
    // keeps the value it got above.
    if (const auto seed = found.first_value(OptionId::ShuffleSeed)) {
        if (!gate_open) {
            return refuse(
                "The \"shuffle-seed\" option is only accepted on the nightly compiler with "
                "-Z unstable-options");
        }
        const ParsedNumber parsed = parse_number(*seed, seed_max);
        if (!parsed.reason.empty()) {
            return refuse("argument for --shuffle-seed must be a number (error: " +
                          std::string(parsed.reason) + ")");
        }
        options.shuffle_seed = parsed.value;
    } else if (gate_open) {
        if (const auto& value = settings.text(Setting::ShuffleSeed)) {
            const ParsedNumber parsed = parse_number(*value, seed_max);
            if (!parsed.reason.empty()) {
                return fatal(FatalReport(std::string(setting_name(Setting::ShuffleSeed)) + " is `" +
                                         *value + "`, should be a number."));
            }
            options.shuffle_seed = parsed.value;
        }
    }

    const bool quiet = found.occurred(OptionId::Quiet);
    options.exact = found.occurred(OptionId::Exact);
    options.list = found.occurred(OptionId::List);
    options.skip = found.values(OptionId::Skip);
    options.run_benchmarks = found.occurred(OptionId::Bench);
    // Tests drop out only when --bench stands alone: no flag gives tests, --bench gives
    // benchmarks, and --bench with --test gives both.
    options.run_test_cases = !found.occurred(OptionId::Bench) || found.occurred(OptionId::Test);

    if (const auto path = found.first_value(OptionId::Logfile)) {
        options.logfile = platform::path_from_utf8(*path);
    }

    const bool include_ignored = found.occurred(OptionId::IncludeIgnored);
    const bool only_ignored = found.occurred(OptionId::Ignored);
    if (include_ignored && only_ignored) {
        return refuse("the options --include-ignored and --ignored are mutually exclusive");
    }
    // Both flags at once were refused above, so the order of these two conditions does not matter.
    options.ignored_mode = include_ignored ? IgnoredMode::Include
                           : only_ignored  ? IgnoredMode::Only
                                           : IgnoredMode::Respect;

    options.filters = found.free_arguments();
    // The outside test runner hands its filter over verbatim, as one name filter.
    if (options.filters.empty()) {
        // Asked only when there are no free arguments, so filters on the command line replace the
        // setting's filter and are not joined with it.
        if (const auto& only = settings.text(Setting::TestOnly)) {
            options.filters.push_back(*only);
        }
    }

    // Either spelling turns capture off; the setting is asked only when neither was given.
    if (found.occurred(OptionId::NoCaptureAlias) || found.occurred(OptionId::NoCapture)) {
        options.no_capture = true;
    } else {
        options.no_capture = settings.switched_on(Setting::NoCapture);
    }

    // Without the option test_threads stays empty, and thread_count then falls back to the
    // setting, where a bad value is reported.
    if (const auto threads = found.first_value(OptionId::TestThreads)) {
        const ParsedNumber parsed = parse_number(*threads, word_max);
        if (!parsed.reason.empty()) {
            return refuse("argument for --test-threads must be a number > 0 (error: " +
                          std::string(parsed.reason) + ")");
        }
        // parse_number accepts 0, so it needs a check and a message of its own.
        if (parsed.value == 0) {
            return refuse("argument for --test-threads must not be 0");
        }
        options.test_threads = static_cast<std::size_t>(parsed.value);
    }

    if (const auto& declined = settings.text(Setting::NoColor)) {
        // Text of any kind declines colour, even `0`; an empty value does not. The answer is kept
        // apart from options.color, so an explicit --color stays visible beside it.
        options.color_declined = !declined->empty();
    }
    if (const auto color = found.first_value(OptionId::Color)) {
        if (*color == "auto") {
            options.color = ColorMode::Auto;
        } else if (*color == "always") {
            options.color = ColorMode::Always;
        } else if (*color == "never") {
            options.color = ColorMode::Never;
        } else {
            return refuse("argument for --color must be auto, always, or never (was " + *color +
                          ")");
        }
    }

    // An explicit format beats --quiet: `-q --format pretty` gives Pretty, because `quiet` is read
    // only in the last branch.
    if (const auto format = found.first_value(OptionId::Format)) {
        if (*format == "pretty") {
            options.format = ReportFormat::Pretty;
        } else if (*format == "terse") {
            options.format = ReportFormat::Terse;
        } else if (*format == "json" || *format == "junit") {
            if (!gate_open) {
                return refuse(
                    "The \"" + *format +
                    "\" format is only accepted on the nightly compiler with -Z unstable-options");
            }
            options.format = *format == "json" ? ReportFormat::Json : ReportFormat::Junit;
        } else {
            return refuse("argument for --format must be pretty, terse, json or junit (was " +
                          *format + ")");
        }
    } else {
        options.format = quiet ? ReportFormat::Terse : ReportFormat::Pretty;
    }

    options.show_output = found.occurred(OptionId::ShowOutput);

    // Checked for a listing too, so unusable shard settings end it with the same report as a run.
    auto shard = shard_from(settings);
    if (!shard) {
        return fatal(std::move(shard).error());
    }
    options.shard = *shard;
    // A listing is no run: it neither takes a shard's part nor writes the run's report file.
    if (!options.list) {
        // The status file counts only together with a shard; without one the path is dropped.
        if (const auto& path = settings.text(Setting::ShardStatusFile); path && options.shard) {
            options.shard_status_file = platform::path_from_utf8(*path);
        }
        if (const auto& path = settings.text(Setting::XmlOutputFile)) {
            options.junit_file = platform::path_from_utf8(*path);
        }
    }
    return options;
}

}  // namespace

ParseResult parse_command_line(const std::vector<std::string>& arguments,
                               const EnvironmentSettings& settings) {
    ScanOutcome outcome = scan(scanned_options(), arguments);
    if (!outcome) {
        return refuse(std::move(outcome).error().message);
    }
    const ScanResult& found = *outcome;
    if (found.occurred(OptionId::Help)) {
        // An empty argument list has no program name to show, so the usage line then reads `Usage:
        // ... [OPTIONS] [FILTERS...]`.
        return HelpRequest{help_text(arguments.empty() ? "..." : arguments.front())};
    }
    return validate(found, settings);
}

Result<std::size_t, FatalReport> thread_count(const RunOptions& options,
                                              const EnvironmentSettings& settings) {
    // Needs no check here, since validate has already refused 0 and text that is not a number. The
    // setting is not parsed in this case, so a bad value in it goes unreported.
    if (options.test_threads) {
        return *options.test_threads;
    }
    if (const auto& value = settings.text(Setting::TestThreads)) {
        const ParsedNumber parsed = parse_number(*value, word_max);
        if (!parsed.reason.empty() || parsed.value == 0) {
            return Unexpected(FatalReport(std::string(setting_name(Setting::TestThreads)) +
                                          " is `" + *value + "`, should be a positive integer."));
        }
        return static_cast<std::size_t>(parsed.value);
    }
    // No count was given by either source, so this call ends at the processor count.
    return thread_count(options);
}

std::size_t thread_count(const RunOptions& options) {
    if (options.test_threads) {
        return *options.test_threads;
    }
    const std::size_t processors = platform::processor_count();
    // At least one thread is needed for a run to get anywhere, so a count of 0 becomes 1.
    return processors == 0 ? 1 : processors;
}

}  // namespace intake::runner
