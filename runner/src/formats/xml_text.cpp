#include "runner/formats/xml_text.hpp"

#include <cstddef>

#include "text/code_point_escape.hpp"

namespace intake::runner::formats {
namespace {

bool is_forbidden_control(unsigned char c) {
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// U+FFFE and U+FFFF in UTF-8: EF BF BE and EF BF BF.
bool is_forbidden_noncharacter(std::string_view text, std::size_t i) {
    return i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xEF &&
           static_cast<unsigned char>(text[i + 1]) == 0xBF &&
           (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::string_view::npos;
         at = text.find(from, start)) {
        out.append(text, start, at - start);
        out.append(to);
        start = at + from.size();
    }
    out.append(text, start, text.size() - start);
    return out;
}

}  // namespace

std::string substitute_xml_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (is_forbidden_control(c)) {
            out.append(text, run_start, i - run_start);
            text::append_code_point_escape(out, c);
            run_start = ++i;
        } else if (is_forbidden_noncharacter(text, i)) {
            out.append(text, run_start, i - run_start);
            text::append_code_point_escape(out,
                                           0xFFFE | (static_cast<unsigned char>(text[i + 2]) & 1u));
            run_start = i += 3;
        } else {
            ++i;
        }
    }
    out.append(text, run_start, text.size() - run_start);
    return out;
}

std::string xml_attribute_value(std::string_view text) {
    std::string clean = substitute_xml_controls(text);
    std::string out;
    out.reserve(clean.size());
    for (char c : clean) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\t':
                out += "&#x9;";
                break;
            case '\n':
                out += "&#xA;";
                break;
            case '\r':
                out += "&#xD;";
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

std::string xml_cdata(std::string_view text) {
    std::string clean = substitute_xml_controls(text);
    clean = replace_all(clean, "]]>", "]]]]><![CDATA[>");
    clean = replace_all(clean, "<?", "<]]><![CDATA[?");

    // Each line becomes a section of its own, and the line feeds stand between sections as
    // references. An empty line between two line feeds gets no section; the first and the
    // last line always get one, so the text opens and closes with a section. (Removing every
    // "<![CDATA[]]>" from the joined text instead would also swallow a "<![CDATA[" that the
    // output itself holds right before a line feed.)
    std::string out;
    out.reserve(clean.size() + 24);
    std::size_t line_start = 0;
    for (;;) {
        std::size_t lf = clean.find('\n', line_start);
        std::size_t line_end = lf == std::string::npos ? clean.size() : lf;
        bool first = line_start == 0;
        bool last = lf == std::string::npos;
        if (first || last || line_end != line_start) {
            out += "<![CDATA[";
            out.append(clean, line_start, line_end - line_start);
            out += "]]>";
        }
        if (last) {
            break;
        }
        out += "&#xA;";
        line_start = lf + 1;
    }
    return out;
}

}  // namespace intake::runner::formats
