// Three cases of a small delay parser, run by the intake runner: `delay_cases --help` shows
// the runner's options, `ctest` runs each case as a test of its own.

#include <array>
#include <charconv>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "intake/runner/capture.hpp"
#include "intake/runner/failure.hpp"
#include "intake/runner/run_main.hpp"
#include "intake/runner/test_case.hpp"

namespace {

// "+90s", "+15m" or "+2h" as seconds.
std::optional<long> parse_delay(std::string_view text) {
    if (text.size() < 3 || text.front() != '+') {
        return std::nullopt;
    }
    long count = 0;
    const char* first = text.data() + 1;
    const char* last = text.data() + text.size() - 1;
    const auto [end, error] = std::from_chars(first, last, count);
    if (error != std::errc() || end != last) {
        return std::nullopt;
    }
    switch (text.back()) {
        case 's':
            return count;
        case 'm':
            return count * 60;
        case 'h':
            return count * 3600;
        default:
            return std::nullopt;
    }
}

void expect_delay(std::string_view text, std::optional<long> expected) {
    const std::optional<long> parsed = parse_delay(text);
    intake::runner::print_out("parsing " + std::string(text) + "\n");
    if (parsed != expected) {
        intake::runner::fail("unexpected result for `" + std::string(text) + "`");
    }
}

intake::runner::TestCase make_case(const char* name, int (*body)()) {
    intake::runner::TestCase test;
    test.name = name;
    test.kind = intake::runner::TestKind::Unit;
    test.source_path = "main.cpp";
    test.body = intake::runner::TestBody(body);
    return test;
}

int hours_and_minutes() {
    expect_delay("+2h", 7200);
    expect_delay("+15m", 900);
    return 0;
}

int seconds() {
    expect_delay("+90s", 90);
    return 0;
}

int sign_and_unit_required() {
    expect_delay("90s", std::nullopt);
    expect_delay("+90", std::nullopt);
    expect_delay("+s", std::nullopt);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The runner takes its table in ascending byte order of the names.
    static const std::array<intake::runner::TestCase, 3> table{
        make_case("hours_and_minutes", hours_and_minutes),
        make_case("seconds", seconds),
        make_case("sign_and_unit_required", sign_and_unit_required),
    };
    return intake::runner::run_main(table, argc, argv);
}
