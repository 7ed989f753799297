/*
 * Writes the lines the console formats share, either directly to the terminal or, while a OneWrite
 * is alive and unfinished, into held_ first. finish() sends the gathered text in one go, and a
 * coloured word sends it early so that the order on the terminal stays right.
 */
#include "formats/console_formatter.hpp"

#include <utility>

#include "formats/section.hpp"
#include "timing/warning_interval.hpp"

namespace intake::runner::formats {

ConsoleFormatter::ConsoleFormatter(std::unique_ptr<ColorTerminal> out, const FormatContext& context)
    : out_(std::move(out)), context_(context) {}

ConsoleFormatter::OneWrite::OneWrite(ConsoleFormatter& formatter) : formatter_(formatter) {
    formatter_.holding_ = true;
}

ConsoleFormatter::OneWrite::~OneWrite() {
    formatter_.holding_ = false;
    formatter_.held_.clear();
}

IoResult ConsoleFormatter::OneWrite::finish() {
    // Cleared before the write, so text that follows finish() goes directly to the terminal.
    formatter_.holding_ = false;
    return formatter_.write_held();
}

IoResult ConsoleFormatter::write_held() {
    if (held_.empty())
        return {};
    auto written = put_text(*out_, held_);
    // Cleared even when the write failed, so the same text is not sent twice.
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

// Without colour the word is plain text and can be held with the rest of the line.
IoResult ConsoleFormatter::write_coloured(std::string_view word, int colour) {
    if (!context_.use_color)
        return write_text(word);
    // The held text precedes the word, so it has to go out first. holding_ stays set, and text
    // after the word is gathered again.
    if (auto written = write_held(); !written)
        return written;
    return put_coloured(*out_, true, word, colour);
}

IoResult ConsoleFormatter::on_test_discovered(const TestDiscovered& event) {
    return write_text(event.test.name + ": " + std::string(event.kind_word) + "\n");
}

IoResult ConsoleFormatter::on_run_start(const RunStart& event) {
    const std::size_t count = event.test_count;
    run_total_ = count;
    std::string text = "\nrunning " + std::to_string(count) + (count == 1 ? " test" : " tests");
    if (event.shuffle_seed)
        text += " (shuffle seed: " + std::to_string(*event.shuffle_seed) + ")";
    text += '\n';
    return write_text(text);
}

IoResult ConsoleFormatter::on_timeout(const TestTimeout& event) {
    return write_text("test " + event.test.name + " has been running for over " +
                      std::to_string(warning_interval_seconds) + " seconds\n");
}

IoResult ConsoleFormatter::write_shown_name(const TestCase& test) {
    std::string name = test.name;
    // With a padding width of 10, a name of 7 bytes gets 3 spaces; a name of 10 or more is left as
    // it is.
    if (test.name_padding == NamePadding::PadOnRight && name.size() < context_.padding_width) {
        name.append(context_.padding_width - name.size(), ' ');
    }
    std::string mode;
    // An ignored test shows no mode. Otherwise the first match wins, so an expected panic hides
    // compile fail, and compile fail hides compile.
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
    // This goes to the terminal without passing through held_, so text still held would appear
    // after the section.
    return write_section(*out_, "successes", tally.successes);
}

}  // namespace intake::runner::formats
