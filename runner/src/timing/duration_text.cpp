/*
 * Turns durations, plain doubles and benchmark figures into report text. Digits come from
 * std::to_chars, which ignores the locale, so the decimal point is a '.' on every machine. The
 * duration formatters convert to seconds first, and the benchmark summary builds its grouped
 * figures on the same fixed_text as the case and run durations.
 */
#include "timing/duration_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace intake::runner {

namespace {

// Fixed notation rounds on the exact binary value of the double, halfway cases to the even
// digit, which is the rounding the report texts promise.
std::string fixed_text(double value, int decimals) {
    // The largest double has 309 digits before the point, so the text fits with the two or three
    // decimals asked for here. to_chars writes no terminator, hence the string built up to
    // result.ptr.
    std::array<char, 512> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                std::chars_format::fixed, decimals);
    if (result.ec != std::errc{}) {
        return {};
    }
    return std::string(buffer.data(), result.ptr);
}

std::string pad_left(std::string text, std::size_t width, char fill) {
    if (text.size() < width) {
        text.insert(0, width - text.size(), fill);
    }
    return text;
}

// Peels groups off a non-negative n from the top: 1000.5 skips 1e9 and 1e6, gives "1," at 1e3, and
// the remaining 0.5 completes "1,000.50".
std::string with_thousands_separators(double n) {
    static constexpr std::array<double, 4> powers{1e9, 1e6, 1e3, 1.0};
    std::string out;
    bool trailing = false;
    for (double power : powers) {
        bool last = power == 1.0;
        if (last || trailing || n / power >= 1.0) {
            if (last) {
                std::string group = fixed_text(n, 2);
                // Width 6 is three digits, the point and two decimals, so 0.5 after a group
                // becomes "000.50".
                out += trailing ? pad_left(std::move(group), 6, '0') : group;
            } else {
                std::string group = fixed_text(std::floor(n / power), 0);
                out += trailing ? pad_left(std::move(group), 3, '0') : group;
                out += ',';
            }
            trailing = true;
        }
        n = std::fmod(n, power);
    }
    return out;
}

}  // namespace

std::string format_case_duration(Duration d) {
    return fixed_text(duration_seconds(d), 3) + "s";
}

std::string format_run_duration(Duration d) {
    return fixed_text(duration_seconds(d), 2) + "s";
}

std::string format_seconds(Duration d) {
    return format_real(duration_seconds(d));
}

std::string format_real(double value) {
    // Fixed notation without a precision is the shortest round-trip form, never an exponent.
    std::array<char, 512> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                std::chars_format::fixed);
    if (result.ec != std::errc{}) {
        return {};
    }
    return std::string(buffer.data(), result.ptr);
}

std::string format_bench_summary(const BenchSamples& samples) {
    std::string out = pad_left(with_thousands_separators(samples.median_ns), 14, ' ');
    out += " ns/iter (+/- ";
    out += with_thousands_separators(samples.deviation_ns);
    out += ")";
    // The rate was truncated to whole megabytes, so 0.4 MB/s is zero here and left out.
    if (samples.mb_per_second != 0) {
        out += " = " + std::to_string(samples.mb_per_second) + " MB/s";
    }
    return out;
}

}  // namespace intake::runner
