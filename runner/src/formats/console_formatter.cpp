#include "runner/formats/console_formatter.hpp"

#include <utility>

#include "runner/formats/section.hpp"
#include "runner/timing/warning_interval.hpp"

namespace intake::runner::formats {

ConsoleFormatter::ConsoleFormatter(std::unique_ptr<ColorTerminal> out,
                                   const FormatterSettings& settings)
    : out_(std::move(out)), settings_(settings) {}

ConsoleFormatter::OneWrite::OneWrite(ConsoleFormatter& formatter) : formatter_(formatter) {
    formatter_.holding_ = true;
}

ConsoleFormatter::OneWrite::~OneWrite() {
    formatter_.holding_ = false;
    formatter_.held_.clear();
}

IoResult ConsoleFormatter::OneWrite::finish() {
    formatter_.holding_ = false;
    return formatter_.write_held();
}

IoResult ConsoleFormatter::write_held() {
    if (held_.empty())
        return {};
    auto written = put_text(*out_, held_);
    held_.clear();
    return written;
}

IoResult ConsoleFormatter::write_text(std::string_view text) {
    if (holding_) {
        held_.append(text);
        return {};
    }
    return put_text(*out_, text);
}

IoResult ConsoleFormatter::write_coloured(std::string_view word, int colour) {
    if (!settings_.use_color)
        return write_text(word);
    if (auto written = write_held(); !written)
        return written;
    return put_coloured(*out_, true, word, colour);
}

IoResult ConsoleFormatter::on_test_discovered(const TestCase& test, std::string_view kind_word) {
    return write_text(test.name + ": " + std::string(kind_word) + "\n");
}

IoResult ConsoleFormatter::on_run_start(std::size_t test_count,
                                        std::optional<std::uint64_t> shuffle_seed) {
    run_total_ = test_count;
    std::string text =
        "\nrunning " + std::to_string(test_count) + (test_count == 1 ? " test" : " tests");
    if (shuffle_seed)
        text += " (shuffle seed: " + std::to_string(*shuffle_seed) + ")";
    text += '\n';
    return write_text(text);
}

IoResult ConsoleFormatter::on_timeout(const TestCase& test) {
    return write_text("test " + test.name + " has been running for over " +
                      std::to_string(warning_interval_seconds) + " seconds\n");
}

IoResult ConsoleFormatter::write_shown_name(const TestCase& test) {
    std::string name = test.name;
    if (test.name_padding == NamePadding::PadOnRight && name.size() < settings_.padding_width) {
        name.append(settings_.padding_width - name.size(), ' ');
    }
    std::string mode;
    if (!test.ignore) {
        if (test.failure_expectation.is_expected()) {
            mode = "should panic";
        } else if (test.compile_fail) {
            mode = "compile fail";
        } else if (test.no_run) {
            mode = "compile";
        }
    }
    return write_text(mode.empty() ? "test " + name + " ... "
                                   : "test " + name + " - " + mode + " ... ");
}

IoResult ConsoleFormatter::write_successes(const RunTally& tally) {
    if (!tally.display_output)
        return {};
    return write_section(*out_, "successes", tally.successes);
}

}  // namespace intake::runner::formats
