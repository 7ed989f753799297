#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace intake::runner::formats {

// Texts for the XML report. Every function takes well-formed UTF-8 (decode captured bytes
// first) and returns text that keeps the document well-formed and on one line.
//
// XML 1.0 cannot carry the control characters below 0x20 other than tab, line feed and
// carriage return, nor U+FFFE and U+FFFF, not even as character references, and tool output
// is full of them (ESC from coloured output). Each such character is written as the visible
// text "\u{" + its code point in lower-case hex without leading zeros + "}" (ESC is "\u{1b}",
// NUL "\u{0}", U+FFFF "\u{ffff}"), the form the runner's quoted texts use; a reader sees what
// was there instead of a document it cannot open.

// The text with every character XML cannot carry replaced by its visible stand-in.
std::string substitute_xml_controls(std::string_view text);

// The text as the value of an attribute written between double quotes: markup characters as
// entity references, tab, line feed and carriage return as character references (raw ones
// would be turned into spaces by a reader), controls substituted.
std::string xml_attribute_value(std::string_view text);

// The text as character data made of CDATA sections: "]]>" and "<?" split across sections,
// every line feed written as "&#xA;" between sections (the document stays one line), empty
// sections between two line feeds left out, controls substituted.
std::string xml_cdata(std::string_view text);

// Where a text too large for a copy of its own goes, piece after piece.
using Sink = std::function<void(std::string_view)>;

// The character data of xml_cdata(decode_lossy(bytes)), handed to `take` in pieces: the bytes
// may be ill-formed and as large as a case's whole output.
void write_xml_cdata(std::string_view bytes, const Sink& take);

}  // namespace intake::runner::formats
