/*
 * Interprets a capability string as a small stack program. Plain characters are copied to the
 * output, while '%' hands over to directive(), which pushes constants, parameters and variables,
 * computes on the top of the stack, or pops a value and prints it. Conditionals have no tree:
 * execution runs straight on, and skip_branch moves the read position over the part not taken. The
 * first error ends the run and drops the output built so far. An Expander serves one expansion;
 * only the caller's statics outlive it.
 */
#include "formats/terminal/terminfo_expand.hpp"

#include <cstdio>
#include <optional>
#include <vector>

namespace intake::runner::formats {

namespace {

// Wider fields than this are no terminal's business and only a way to exhaust memory.
constexpr int max_field = 1024;

platform::Error expand_error(std::string what) {
    return platform::Error::custom(platform::ErrorKind::Other,
                                   "cannot expand terminal capability: " + std::move(what));
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Arithmetic wraps as the terminal's own 32-bit integers would, without overflow in C++.
std::int32_t wrap(std::int64_t v) {
    // The detour through unsigned keeps the low 32 bits: 2147483647 + 1 comes back as -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

// The parts of one printing directive. Width and precision are parsed for the limit check and to
// decide whether text needs padding; the format given to snprintf takes their original characters
// instead.
struct FormatSpec {
    std::string flags;
    std::optional<int> width;
    std::optional<int> precision;
    char conversion = 'd';
};

class Expander {
public:
    // Parameters after the ninth are ignored. The statics are held by reference, so a value stored
    // in A-Z stays stored even when a later directive fails.
    Expander(std::string_view cap, std::span<const TerminfoValue> parameters,
             TerminfoStatics& statics)
        : cap_(cap), statics_(statics) {
        for (std::size_t i = 0; i < params_.size(); ++i) {
            params_[i] = i < parameters.size() ? parameters[i] : TerminfoValue(0);
        }
        dynamics_.fill(TerminfoValue(0));
    }

    platform::Result<std::string> run() {
        while (pos_ < cap_.size()) {
            char c = cap_[pos_++];
            if (c != '%') {
                out_ += c;
                continue;
            }
            if (auto r = directive(); !r) {
                return Unexpected(r.error());
            }
        }
        // Moving the output out leaves the object spent, so run() is meant to be called once.
        return std::move(out_);
    }

private:
    // Reads one character and steps past it. At the end it gives nothing, which lets each caller
    // report a directive that was cut short.
    std::optional<char> next() {
        if (pos_ >= cap_.size()) {
            return std::nullopt;
        }
        return cap_[pos_++];
    }

    platform::Result<TerminfoValue> pop() {
        if (stack_.empty()) {
            return Unexpected(expand_error("stack underflow"));
        }
        TerminfoValue v = std::move(stack_.back());
        stack_.pop_back();
        return v;
    }
    // A value of the wrong type has already left the stack when the error is returned; this does
    // no harm because the error ends the expansion.
    platform::Result<std::int32_t> pop_number() {
        auto v = pop();
        if (!v) {
            return Unexpected(v.error());
        }
        if (const auto* n = std::get_if<std::int32_t>(&v.value())) {
            return *n;
        }
        return Unexpected(expand_error("a number was expected, not a text"));
    }
    platform::Result<std::string> pop_text() {
        auto v = pop();
        if (!v) {
            return Unexpected(v.error());
        }
        if (auto* s = std::get_if<std::string>(&v.value())) {
            return std::move(*s);
        }
        return Unexpected(expand_error("a text was expected, not a number"));
    }
    void push(TerminfoValue v) { stack_.push_back(std::move(v)); }
    // Numbers are built in place: a temporary variant trips a false uninitialised warning.
    void push_number(std::int32_t v) { stack_.emplace_back(std::in_place_index<0>, v); }

    platform::Result<void> directive() {
        auto c = next();
        if (!c) {
            return Unexpected(expand_error("'%' at the end"));
        }
        switch (*c) {
            case '%':
                out_ += '%';
                return {};
            case 'c': {
                auto v = pop_number();
                if (!v) {
                    return Unexpected(v.error());
                }
                // Only the low byte is sent: 321 is 256 + 65 and comes out as 'A'.
                out_ += static_cast<char>(static_cast<unsigned char>(*v));
                return {};
            }
            case 'p': {
                auto d = next();
                if (!d || *d < '1' || *d > '9') {
                    return Unexpected(expand_error("bad parameter number"));
                }
                // Digits '1' to '9' select indexes 0 to 8. A copy is pushed, so a later %i does
                // not change a value already on the stack.
                push(params_[static_cast<std::size_t>(*d - '1')]);
                return {};
            }
            case 'P':
            case 'g':
                return variable(*c == 'P');
            case '\'': {
                // The character between the quotes may be anything, even '%' or a quote, so it is
                // taken without being interpreted. It is pushed as an unsigned byte, from 0 to
                // 255.
                auto ch = next();
                auto close = next();
                if (!ch || !close || *close != '\'') {
                    return Unexpected(expand_error("bad character constant"));
                }
                push_number(static_cast<std::int32_t>(static_cast<unsigned char>(*ch)));
                return {};
            }
            case '{':
                return integer_constant();
            case 'l': {
                auto s = pop_text();
                if (!s) {
                    return Unexpected(s.error());
                }
                // The length is counted in bytes, not in characters.
                push_number(wrap(static_cast<std::int64_t>(s->size())));
                return {};
            }
            case '+':
            case '-':
            case '*':
            case '/':
            case 'm':
            case '&':
            case '|':
            case '^':
            case '=':
            case '>':
            case '<':
            case 'A':
            case 'O':
                return binary(*c);
            case '!':
            case '~': {
                auto v = pop_number();
                if (!v) {
                    return Unexpected(v.error());
                }
                // '!' is logical and gives 1 for 0 and otherwise 0; '~' flips every bit, so 5
                // becomes -6.
                push_number(*c == '!' ? std::int32_t(*v == 0)
                                      : wrap(~static_cast<std::int64_t>(*v)));
                return {};
            }
            case 'i':
                // Turns zero-based coordinates into one-based ones by changing the first two
                // parameters themselves, so each %p1 or %p2 that follows sees the raised value. A
                // parameter that holds text is left as it is.
                for (std::size_t i = 0; i < 2; ++i) {
                    if (auto* n = std::get_if<std::int32_t>(&params_[i])) {
                        *n = wrap(std::int64_t(*n) + 1);
                    }
                }
                return {};
            // These marks do nothing when execution reaches them; they matter only to skip_branch,
            // which uses them to find where a conditional ends.
            case '?':
            case ';':
                return {};
            case 't': {
                auto v = pop_number();
                if (!v) {
                    return Unexpected(v.error());
                }
                // With "%?%p1%{8}%<%t3%p1%d%e9%;" and parameter 4 the test gives 1, "34" is
                // printed, and %e then skips to the end. With 12 the test gives 0 and the skip
                // lands after %e, so "9" is printed. In an else-if chain the next test starts
                // there in the same way.
                if (*v == 0) {
                    skip_branch(true);
                }
                return {};
            }
            case 'e':
                // Reached at the end of a branch that was taken: the rest is not.
                skip_branch(false);
                return {};
            default:
                // Steps back onto the character just read, because it may be a flag, a digit or
                // the conversion itself. This also guarantees formatted() a character to look at.
                --pos_;
                return formatted();
        }
    }

    platform::Result<void> variable(bool set) {
        auto name = next();
        TerminfoValue* slot = nullptr;
        // The case of the letter picks the store: 'c' is slot 2 of the values for this expansion,
        // 'C' is slot 2 of the lasting ones. A variable that was never set reads as 0.
        if (name && *name >= 'a' && *name <= 'z') {
            slot = &dynamics_[static_cast<std::size_t>(*name - 'a')];
        } else if (name && *name >= 'A' && *name <= 'Z') {
            slot = &statics_.values[static_cast<std::size_t>(*name - 'A')];
        } else {
            return Unexpected(expand_error("bad variable name"));
        }
        if (set) {
            auto v = pop();
            if (!v) {
                return Unexpected(v.error());
            }
            *slot = std::move(v.value());
        } else {
            push(*slot);
        }
        return {};
    }

    platform::Result<void> integer_constant() {
        std::int64_t v = 0;
        bool any = false;
        while (true) {
            auto d = next();
            if (!d) {
                return Unexpected(expand_error("unterminated integer constant"));
            }
            if (*d == '}') {
                break;
            }
            if (!is_digit(*d)) {
                return Unexpected(expand_error("bad integer constant"));
            }
            any = true;
            // The limit is checked after each digit, so the 64-bit value cannot overflow:
            // 2147483647 passes and 2147483648 fails. A minus sign is refused as a non-digit.
            v = v * 10 + (*d - '0');
            if (v > 0x7fffffff) {
                return Unexpected(expand_error("integer constant too large"));
            }
        }
        if (!any) {
            return Unexpected(expand_error("empty integer constant"));
        }
        push_number(static_cast<std::int32_t>(v));
        return {};
    }

    platform::Result<void> binary(char op) {
        // The right operand was pushed last and comes off first: "%{10}%{3}%-" gives 7, not -7.
        auto y = pop_number();
        if (!y) {
            return Unexpected(y.error());
        }
        auto x = pop_number();
        if (!x) {
            return Unexpected(x.error());
        }
        // Widening to 64 bits keeps each operation defined before wrap() narrows it. Even
        // -2147483648 / -1, which overflows in 32 bits, is computed as 2147483648 and wraps back
        // to -2147483648.
        const std::int64_t a = *x;
        const std::int64_t b = *y;
        std::int32_t r = 0;
        switch (op) {
            case '+':
                r = wrap(a + b);
                break;
            case '-':
                r = wrap(a - b);
                break;
            case '*':
                r = wrap(a * b);
                break;
            // Division by zero gives 0, as terminals' own libraries do.
            case '/':
                r = b == 0 ? 0 : wrap(a / b);
                break;
            case 'm':
                r = b == 0 ? 0 : wrap(a % b);
                break;
            case '&':
                r = wrap(a & b);
                break;
            case '|':
                r = wrap(a | b);
                break;
            case '^':
                r = wrap(a ^ b);
                break;
            case '=':
                r = a == b;
                break;
            case '>':
                r = a > b;
                break;
            case '<':
                r = a < b;
                break;
            case 'A':
                // Both operands were evaluated and popped before this point, so there is no short
                // circuit.
                r = a != 0 && b != 0;
                break;
            case 'O':
                r = a != 0 || b != 0;
                break;
            default:
                break;
        }
        push_number(r);
        return {};
    }

    // %[[:]flags][width[.precision]][doxXs]
    platform::Result<void> formatted() {
        FormatSpec conversion_spec;
        std::size_t start = pos_;
        // The colon allows '-' and '+' as flags; without it those characters would already have
        // been taken as operators by directive(). "%:-5d" therefore prints a number left-aligned
        // in five columns.
        if (cap_[pos_] == ':') {
            ++pos_;
            while (pos_ < cap_.size() &&
                   std::string_view("-+# ").find(cap_[pos_]) != std::string_view::npos) {
                conversion_spec.flags += cap_[pos_++];
            }
        } else {
            while (pos_ < cap_.size() && (cap_[pos_] == '#' || cap_[pos_] == ' ')) {
                conversion_spec.flags += cap_[pos_++];
            }
        }
        // The field is passed on as written: "%02d" keeps its zero.
        const std::size_t field_start = pos_;
        // Gives nothing when there are no digits and -1 when the number passes max_field. Stopping
        // at that point also keeps v from overflowing on a long row of digits.
        auto read_number = [&]() -> std::optional<int> {
            int v = 0;
            bool any = false;
            while (pos_ < cap_.size() && is_digit(cap_[pos_])) {
                any = true;
                v = v * 10 + (cap_[pos_++] - '0');
                if (v > max_field) {
                    return -1;
                }
            }
            if (!any) {
                return std::nullopt;
            }
            return v;
        };
        conversion_spec.width = read_number();
        if (pos_ < cap_.size() && cap_[pos_] == '.') {
            ++pos_;
            // A dot without digits means precision 0, as in printf.
            conversion_spec.precision = read_number().value_or(0);
        }
        if ((conversion_spec.width && *conversion_spec.width < 0) ||
            (conversion_spec.precision && *conversion_spec.precision < 0)) {
            return Unexpected(expand_error("field too wide"));
        }
        if (pos_ >= cap_.size() ||
            std::string_view("doxXs").find(cap_[pos_]) == std::string_view::npos) {
            return Unexpected(
                expand_error("unknown directive '%" + std::string(cap_.substr(start, 1)) + "'"));
        }
        conversion_spec.conversion = cap_[pos_++];

        // The colon is left out because printf does not know it, and the conversion is added
        // later. "%:-5.2d" has the flags "-" and the field "5.2", which become "%-5.2d".
        std::string format = "%" + conversion_spec.flags;
        format += cap_.substr(field_start, pos_ - 1 - field_start);
        // Width and precision are at most 1024 each, so these 2112 bytes hold the widest field
        // together with a sign or prefix.
        char buffer[2 * max_field + 64];
        int n;
        if (conversion_spec.conversion == 's') {
            auto s = pop_text();
            if (!s) {
                return Unexpected(s.error());
            }
            // The text may be longer than any buffer; only its padding is bounded.
            if (!conversion_spec.precision &&
                s->size() >= static_cast<std::size_t>(conversion_spec.width.value_or(0))) {
                // Nothing to cut or pad: "%5s" with "abcdefg" ends here, while "ab" goes on to
                // snprintf and gets three spaces in front.
                out_ += *s;
                return {};
            }
            format += "s";
            n = std::snprintf(buffer, sizeof buffer, format.c_str(), s->c_str());
        } else {
            auto v = pop_number();
            if (!v) {
                return Unexpected(v.error());
            }
            format += conversion_spec.conversion;
            if (conversion_spec.conversion == 'd') {
                n = std::snprintf(buffer, sizeof buffer, format.c_str(), static_cast<int>(*v));
            } else {
                // The octal and hexadecimal conversions take an unsigned argument, so -1 with %x
                // prints ffffffff.
                n = std::snprintf(buffer, sizeof buffer, format.c_str(),
                                  static_cast<unsigned>(static_cast<std::uint32_t>(*v)));
            }
        }
        if (n < 0) {
            return Unexpected(expand_error("bad format"));
        }
        out_.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
        return {};
    }

    // Moves past the part of a conditional that is not taken: after a false %t to its %e
    // (or %; when there is none), after a finished branch to its %;. Nested conditionals
    // are passed over whole; a missing end stops at the end of the string.
    void skip_branch(bool stop_at_else) {
        // Counts the conditionals opened inside the skipped part. Only at depth 0 do %e and %;
        // belong to the conditional being skipped.
        int depth = 0;
        while (pos_ < cap_.size()) {
            if (cap_[pos_++] != '%' || pos_ >= cap_.size()) {
                continue;
            }
            // Taking the character after '%' here also consumes "%%" as a pair, so the text "%%;"
            // is not mistaken for an end mark.
            char c = cap_[pos_++];
            if (c == '?') {
                ++depth;
            } else if (c == ';') {
                if (depth == 0) {
                    return;
                }
                --depth;
            } else if (c == 'e' && depth == 0 && stop_at_else) {
                // The position is now just after %e, so run() goes on with the else part.
                return;
            } else if (c == '\'') {
                // Passes the quoted character and its closing quote; otherwise the '%' in "%'%'"
                // would be read as the start of a directive.
                pos_ = std::min(cap_.size(), pos_ + 2);
            } else if (c == '{') {
                auto close = cap_.find('}', pos_);
                pos_ = close == std::string_view::npos ? cap_.size() : close + 1;
            }
        }
    }

    std::string_view cap_;
    std::size_t pos_ = 0;
    std::array<TerminfoValue, 9> params_;
    std::array<TerminfoValue, 26> dynamics_;
    // Belongs to the caller and must outlive this object.
    TerminfoStatics& statics_;
    // Values left over when the string ends are dropped without an error.
    std::vector<TerminfoValue> stack_;
    std::string out_;
};

}  // namespace

platform::Result<std::string> expand_terminfo(std::string_view capability,
                                              std::span<const TerminfoValue> parameters,
                                              TerminfoStatics& statics) {
    return Expander(capability, parameters, statics).run();
}

}  // namespace intake::runner::formats
