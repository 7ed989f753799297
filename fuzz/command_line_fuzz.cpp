// Option scanning and validation over arbitrary argument vectors: every input ends as
// options, help or an error text.
//
// The first byte chooses whether the experimental-features switch is on; the rest is split
// into arguments at NUL bytes, which no process argument can hold.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "command_line/command_line.hpp"
#include "fuzz/fuzz_check.hpp"

using intake::fuzz::require;

namespace {

std::vector<std::string> split_arguments(std::string_view bytes) {
    std::vector<std::string> arguments{"intake_suite"};
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\0');
        arguments.emplace_back(bytes.substr(0, end));
        // The last piece may have no NUL after it. There end + 1 would wrap to 0, nothing would be
        // removed and the loop would never finish.
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    }
    return arguments;
}

// Compares from the outside in: success or failure first, then which alternative is held, then its
// contents. The index checks have to precede std::get on b, which throws when b holds another
// alternative.
bool same_outcome(const intake::runner::ParseResult& a, const intake::runner::ParseResult& b) {
    using namespace intake::runner;
    if (a.has_value() != b.has_value()) {
        return false;
    }
    if (!a) {
        if (a.error().index() != b.error().index()) {
            return false;
        }
        if (const auto* error = std::get_if<CommandLineError>(&a.error())) {
            return error->message == std::get<CommandLineError>(b.error()).message;
        }
        return std::get<FatalReport>(a.error()).message == std::get<FatalReport>(b.error()).message;
    }
    if (a->index() != b->index()) {
        return false;
    }
    if (const auto* options = std::get_if<RunOptions>(&*a)) {
        const RunOptions& other = std::get<RunOptions>(*b);
        return options->filters == other.filters && options->skip == other.skip &&
               options->format == other.format && options->test_threads == other.test_threads &&
               options->shuffle_seed == other.shuffle_seed && options->logfile == other.logfile;
    }
    // Reached when both hold the same alternative and it is not RunOptions; such results count as
    // equal without a look at their contents.
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace intake::runner;
    // Without a first byte there is no switch to read, and size - 1 below would wrap around.
    if (size == 0) {
        return 0;
    }
    EnvironmentSettings settings;
    // Only the lowest bit counts: a first byte of 0x31 turns the switch on, 0x30 leaves it off.
    if ((data[0] & 1) != 0) {
        settings.set(Setting::EnableUnstable, "1");
    }
    const auto arguments =
        split_arguments(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

    const ParseResult result = parse_command_line(arguments, settings);
    if (!result) {
        // No setting but the switch is set, and the switch cannot be wrong.
        const auto* error = std::get_if<CommandLineError>(&result.error());
        require(error != nullptr, "a settings fault without a bad setting");
        require(error != nullptr && !error->message.empty(), "an error without a message");
    } else if (const auto* options = std::get_if<RunOptions>(&*result)) {
        require(!options->test_threads || *options->test_threads > 0, "zero test threads");
        // The vector includes the program name, so the strict comparison allows at most one filter
        // for each argument after it: with three of those, size() is 4 and up to 3 filters pass.
        require(options->filters.size() < arguments.size(), "more filters than arguments");
        require(options->skip.size() < arguments.size(), "more skips than arguments");
        require(thread_count(*options) > 0, "no thread to run on");
        const bool gate_open = (data[0] & 1) != 0;
        require(gate_open || options->format == ReportFormat::Pretty ||
                    options->format == ReportFormat::Terse,
                "an unstable format without the gate");
    }
    // Arguments and settings are the same as before, so a difference would mean that state carries
    // over from one parse to the next.
    require(same_outcome(result, parse_command_line(arguments, settings)),
            "a second parse differs");
    return 0;
}
