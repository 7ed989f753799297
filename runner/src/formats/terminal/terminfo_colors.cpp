/*
 * Turns colour requests into escape sequences and writes them to the same stream as the text, so
 * both keep their order. The constructor settles how many colours can be used, and set_foreground
 * relies on that count. A capability goes through expand_terminfo with the object's lasting
 * statics_, then through without_delays, then to out_.
 */
#include "formats/terminal/terminfo_colors.hpp"

#include <utility>

namespace intake::runner::formats {

TerminfoColors::TerminfoColors(TerminfoDescription description, std::unique_ptr<OutputStream> out)
    : description_(std::move(description)), out_(std::move(out)) {
    if (description_.string("setaf") != nullptr && description_.string("setab") != nullptr) {
        auto colors = description_.number("colors").value_or(0);
        colors_ = colors > 0 ? colors : 0;
    }
}

IoResult TerminfoColors::set_foreground(int colour) {
    // A colour from 8 to 15 that the terminal lacks falls back to its counterpart eight lower:
    // with 8 colours, 12 becomes 4, while with 16 it stays 12.
    if (colour >= 8 && colour <= 15 && colour >= colors_) {
        colour -= 8;
    }
    if (colour < 0 || colour >= colors_) {
        return {};
    }
    // Past the range check colors_ is above zero, which the constructor allows only when setaf is
    // present, so the pointer dereferenced below is not null.
    const TerminfoValue parameter(static_cast<std::int32_t>(colour));
    return put_capability(*description_.string("setaf"), std::span(&parameter, 1));
}

IoResult TerminfoColors::restore_default_colors() {
    // The first one present wins. With no parameters passed, sgr is expanded with nine zeros.
    for (const char* name : {"sgr0", "sgr", "op"}) {
        if (const auto* capability = description_.string(name)) {
            // Some descriptions hold a reset string with a literal '%' ("\E%!1\E[m" of
            // several graphics terminals) that is no valid parameterized string: it is
            // sent as stored, which is what such a terminal needs, instead of failing the
            // run on every coloured word.
            auto expanded = expand_terminfo(*capability, {}, statics_);
            return out_->write(without_delays(expanded ? expanded.value() : *capability));
        }
    }
    return {};
}

IoResult TerminfoColors::put_capability(const std::string& capability,
                                        std::span<const TerminfoValue> parameters) {
    auto expanded = expand_terminfo(capability, parameters, statics_);
    if (!expanded) {
        return Unexpected(expanded.error());
    }
    return out_->write(without_delays(expanded.value()));
}

TerminfoDescription builtin_mintty_description() {
    TerminfoDescription d;
    d.names = {"cygwin"};
    d.numbers["colors"] = 8;
    d.strings["sgr0"] = "\x1b[0m";
    d.strings["bold"] = "\x1b[1m";
    d.strings["setaf"] = "\x1b[3%p1%dm";
    d.strings["setab"] = "\x1b[4%p1%dm";
    return d;
}

std::string without_delays(std::string_view capability) {
    std::string out;
    out.reserve(capability.size());
    std::size_t i = 0;
    while (i < capability.size()) {
        // A lone '$' at the end compares unequal to the two characters and is copied.
        if (capability.compare(i, 2, "$<") != 0) {
            out += capability[i++];
            continue;
        }
        // $<digits[.digits][*][/]>
        std::size_t j = i + 2;
        std::size_t digits = 0;
        while (j < capability.size() && capability[j] >= '0' && capability[j] <= '9') {
            ++j;
            ++digits;
        }
        if (j < capability.size() && capability[j] == '.') {
            ++j;
            while (j < capability.size() && capability[j] >= '0' && capability[j] <= '9') {
                ++j;
                ++digits;
            }
        }
        while (j < capability.size() && (capability[j] == '*' || capability[j] == '/')) {
            ++j;
        }
        // Text that only resembles a delay is kept: for "$<x>" just the '$' is copied here and the
        // scan goes on at '<'.
        if (digits > 0 && j < capability.size() && capability[j] == '>') {
            i = j + 1;
        } else {
            out += capability[i++];
        }
    }
    return out;
}

}  // namespace intake::runner::formats
