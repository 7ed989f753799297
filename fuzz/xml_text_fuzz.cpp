// The XML report's texts: character data made of CDATA sections and attribute values.
// The input is first decoded as the runner decodes captured bytes. Two readers check the
// result: a minimal one that takes the character data apart exactly, and libxml2, which
// must accept the document and read back the same text.

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/xml_text.hpp"
#include "fuzz/fuzz_check.hpp"
#include "text/utf8.hpp"

using intake::fuzz::require;

namespace {

// The text of character data made of nothing but CDATA sections and "&#xA;".
std::optional<std::string> read_sections(std::string_view data) {
    constexpr std::string_view open = "<![CDATA[";
    constexpr std::string_view close = "]]>";
    constexpr std::string_view line_feed = "&#xA;";
    std::string out;
    while (!data.empty()) {
        if (data.starts_with(line_feed)) {
            out += '\n';
            data.remove_prefix(line_feed.size());
        } else if (data.starts_with(open)) {
            data.remove_prefix(open.size());
            const std::size_t end = data.find(close);
            if (end == std::string_view::npos) {
                return std::nullopt;
            }
            out.append(data.substr(0, end));
            data.remove_prefix(end + close.size());
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// What any XML reader makes of a raw carriage return: a line feed. In this character data
// none is followed by a raw line feed (line feeds stand between sections as references),
// so each one becomes a line feed of its own. Carriage returns are kept raw by design.
std::string normalize_line_ends(std::string text) {
    for (char& c : text) {
        if (c == '\r') {
            c = '\n';
        }
    }
    return text;
}

void ignore_message(void*, const char*, ...) {}

struct Document {
    xmlDocPtr doc = nullptr;
    explicit Document(const std::string& text)
        : doc(xmlReadMemory(
              text.data(), static_cast<int>(text.size()), "report.xml", "UTF-8",
              XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)) {}
    ~Document() { xmlFreeDoc(doc); }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
};

std::string take(xmlChar* text) {
    std::string out = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xmlInitParser();
    xmlSetGenericErrorFunc(nullptr, ignore_message);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace intake::runner::formats;
    const std::string text =
        intake::text::decode_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string visible = substitute_xml_controls(text);

    const std::string cdata = xml_cdata(text);
    require(cdata.find('\n') == std::string::npos, "character data spans lines");
    const auto sections = read_sections(cdata);
    require(sections.has_value(), "character data other than sections and line feeds");
    require(*sections == visible, "the sections hold other text");
    {
        const Document document("<system-out>" + cdata + "</system-out>");
        require(document.doc != nullptr, "libxml2 refuses the character data");
        require(take(xmlNodeGetContent(xmlDocGetRootElement(document.doc))) ==
                    normalize_line_ends(visible),
                "libxml2 reads back other character data");
    }

    const std::string attribute = xml_attribute_value(text);
    require(attribute.find_first_of("\n\r\t<\"") == std::string::npos,
            "a raw character in the attribute value");
    {
        const Document document("<failure message=\"" + attribute + "\"/>");
        require(document.doc != nullptr, "libxml2 refuses the attribute value");
        xmlChar* value = xmlGetProp(xmlDocGetRootElement(document.doc),
                                    reinterpret_cast<const xmlChar*>("message"));
        require(value != nullptr, "libxml2 finds no attribute");
        require(take(value) == visible, "libxml2 reads back another attribute value");
    }
    return 0;
}
