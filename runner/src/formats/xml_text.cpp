#include "formats/xml_text.hpp"

#include <cstddef>

#include "text/code_point_escape.hpp"
#include "text/utf8.hpp"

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

std::string code_point_escape(char32_t code_point) {
    std::string escape;
    text::append_code_point_escape(escape, code_point);
    return escape;
}

// Hands the text to `take` with every character XML cannot carry replaced by its stand-in,
// and in character data also "]]>" and "<?" split across sections. None of the stand-ins holds
// a character that could form one of those with its neighbours, so one pass does it all.
void scan_xml_text(std::string_view text, bool character_data, const Sink& take) {
    std::size_t run_start = 0;
    const auto replace = [&](std::size_t at, std::size_t length, std::string_view with) {
        if (at != run_start)
            take(text.substr(run_start, at - run_start));
        take(with);
        run_start = at + length;
        return run_start;
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (is_forbidden_control(c)) {
            i = replace(i, 1, code_point_escape(c));
        } else if (is_forbidden_noncharacter(text, i)) {
            const char32_t code_point = 0xFFFE | (static_cast<unsigned char>(text[i + 2]) & 1u);
            i = replace(i, 3, code_point_escape(code_point));
        } else if (character_data && text.substr(i, 3) == "]]>") {
            i = replace(i, 3, "]]]]><![CDATA[>");
        } else if (character_data && text.substr(i, 2) == "<?") {
            i = replace(i, 2, "<]]><![CDATA[?");
        } else {
            ++i;
        }
    }
    if (run_start != text.size())
        take(text.substr(run_start));
}

std::string collected(const std::function<void(const Sink&)>& produce) {
    std::string out;
    produce([&out](std::string_view piece) { out.append(piece); });
    return out;
}

}  // namespace

std::string substitute_xml_controls(std::string_view text) {
    return collected([text](const Sink& take) { scan_xml_text(text, false, take); });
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

void write_xml_cdata(std::string_view bytes, const Sink& take) {
    // Each line becomes a section of its own, and the line feeds stand between sections as
    // references. An empty line between two line feeds gets no section; the first and the
    // last line always get one, so the text opens and closes with a section. (Removing every
    // "<![CDATA[]]>" from the joined text instead would also swallow a "<![CDATA[" that the
    // output itself holds right before a line feed.) The decoded pieces never split what the
    // scan looks for, which lies within one run of valid text.
    bool in_section = true;
    take("<![CDATA[");
    text::decode_lossy_in_pieces(bytes, [&](std::string_view piece) {
        while (!piece.empty()) {
            const std::size_t lf = piece.find('\n');
            const std::string_view line = piece.substr(0, lf);
            if (!line.empty()) {
                if (!in_section)
                    take("<![CDATA[");
                in_section = true;
                scan_xml_text(line, true, take);
            }
            if (lf == std::string_view::npos)
                break;
            if (in_section)
                take("]]>");
            in_section = false;
            take("&#xA;");
            piece.remove_prefix(lf + 1);
        }
    });
    if (!in_section)
        take("<![CDATA[");
    take("]]>");
}

std::string xml_cdata(std::string_view text) {
    return collected([text](const Sink& take) { write_xml_cdata(text, take); });
}

}  // namespace intake::runner::formats
