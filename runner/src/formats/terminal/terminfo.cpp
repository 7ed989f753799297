/*
 * Turns a compiled terminfo file into a TerminfoDescription of capabilities looked up by name.
 * read_terminfo_file loads the bytes and parse_terminfo walks them front to back with one Reader:
 * header, names, booleans, numbers, string offsets, string table, then an optional extended
 * section that carries its own names. Since every part starts where the last one ended, the order
 * of the reads is the file format itself. Data that breaks the layout gives an error instead of a
 * partial description.
 */
#include "formats/terminal/terminfo.hpp"

#include <fstream>
#include <iterator>

#include "formats/terminal/terminfo_names.hpp"

namespace intake::runner::formats {

namespace {

// Both are octal: 0432 is 282, stored as the bytes 1A 01, and 01036 is 542, stored as 1E 02. The
// first announces two-byte numbers, the second four-byte ones.
constexpr int legacy_magic = 0432;
constexpr int extended_number_magic = 01036;

// Larger than any description the compiler writes; a bigger file is not one.
constexpr std::uintmax_t max_file_size = 1 << 20;

platform::Error malformed(std::string what) {
    return platform::Error::custom(platform::ErrorKind::InvalidData,
                                   "malformed terminal description: " + std::move(what));
}

// A cursor over the data that never moves past its end.
class Reader {
public:
    explicit Reader(std::string_view data) : data_(data) {}

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return data_.size() - pos_; }

    // Comparing with what remains, instead of adding to the position, cannot overflow. A refused
    // skip leaves the position as it was.
    bool skip(std::size_t n) {
        if (n > remaining()) {
            return false;
        }
        pos_ += n;
        return true;
    }
    // Numbers start at even positions, counted from the start of the description.
    bool align() { return pos_ % 2 == 0 || skip(1); }

    // The view points into the caller's data and copies nothing, so it holds only as long as that
    // data does.
    std::optional<std::string_view> bytes(std::size_t n) {
        if (n > remaining()) {
            return std::nullopt;
        }
        auto out = data_.substr(pos_, n);
        pos_ += n;
        return out;
    }
    // Low byte first, whatever the machine's own order. The casts to unsigned char keep a byte of
    // 0x80 or more from spreading its sign: FF FF must give -1, the mark of an absent entry.
    std::optional<std::int16_t> i16() {
        auto b = bytes(2);
        if (!b) {
            return std::nullopt;
        }
        auto lo = static_cast<unsigned char>((*b)[0]);
        auto hi = static_cast<unsigned char>((*b)[1]);
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    }
    std::optional<std::int32_t> i32() {
        auto b = bytes(4);
        if (!b) {
            return std::nullopt;
        }
        std::uint32_t v = 0;
        // Starts at the last byte, the highest one, so that each shift makes room for the next
        // lower.
        for (int i = 3; i >= 0; --i) {
            v = (v << 8) | static_cast<unsigned char>((*b)[static_cast<std::size_t>(i)]);
        }
        return static_cast<std::int32_t>(v);
    }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

// A count or size from a header: negative values are not allowed.
std::optional<std::size_t> read_count(Reader& in) {
    // A count is at most 32767, so sums of a few of them cannot overflow.
    auto v = in.i16();
    if (!v || *v < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(*v);
}

// The NUL-terminated string at an offset inside a string table; nothing when the offset
// lies outside it or the string is not terminated inside it.
std::optional<std::string> table_string(std::string_view table, std::size_t offset) {
    if (offset >= table.size()) {
        return std::nullopt;
    }
    auto end = table.find('\0', offset);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(table.substr(offset, end - offset));
}

// Numbers of entries, not of bytes: a string takes a two-byte offset, a number two or four bytes.
struct SectionSizes {
    std::size_t booleans = 0;
    std::size_t numbers = 0;
    std::size_t strings = 0;
};

// Booleans, then (aligned) numbers, then string offsets. Values the names do not cover
// are read past but not kept. Absent (-1) and cancelled (-2) entries are left out.
struct RawSections {
    // Each entry of the file keeps its slot, empty when absent, because the index is what ties a
    // value to its name.
    std::vector<std::optional<bool>> booleans;
    std::vector<std::optional<std::int32_t>> numbers;
    std::vector<std::optional<std::size_t>> offsets;
};

// Leaves the reader just after the string offsets, where the caller goes on with the string table
// or the extended names. The width must be 2 or 4.
std::optional<RawSections> read_sections(Reader& in, const SectionSizes& sizes,
                                         std::size_t number_width) {
    RawSections raw;
    auto flags = in.bytes(sizes.booleans);
    if (!flags) {
        return std::nullopt;
    }
    for (char c : *flags) {
        // Only a byte of 1 counts as set; any other value is stored as absent, never as false.
        raw.booleans.push_back(c == 1 ? std::optional<bool>(true) : std::nullopt);
    }
    // After a header of 12 bytes, 5 bytes of names and 4 booleans the position is 21, so one
    // padding byte is skipped and the numbers start at 22.
    if (!in.align()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < sizes.numbers; ++i) {
        std::optional<std::int32_t> v;
        if (number_width == 4) {
            v = in.i32();
        } else if (auto s = in.i16()) {
            // Widening keeps the sign, so a two-byte -1 is still negative at the check below.
            v = *s;
        }
        if (!v) {
            return std::nullopt;
        }
        raw.numbers.push_back(*v >= 0 ? v : std::nullopt);
    }
    for (std::size_t i = 0; i < sizes.strings; ++i) {
        auto v = in.i16();
        if (!v) {
            return std::nullopt;
        }
        raw.offsets.push_back(*v >= 0 ? std::optional<std::size_t>(*v) : std::nullopt);
    }
    return raw;
}

// Reads the section after the standard one and adds its capabilities to the description. Its names
// come from the file, not from the standard lists, so every entry, even an absent one, must have a
// valid name.
platform::Result<void> read_extended(Reader& in, std::size_t number_width,
                                     TerminfoDescription& out) {
    // One statement per field, since each call moves the reader and the fields must be taken in
    // this order.
    auto bools = read_count(in);
    auto nums = read_count(in);
    auto strs = read_count(in);
    auto items = read_count(in);
    auto table_size = read_count(in);
    if (!bools || !nums || !strs || !items || !table_size) {
        return Unexpected(malformed("bad extended header"));
    }
    SectionSizes sizes{*bools, *nums, *strs};
    auto raw = read_sections(in, sizes, number_width);
    if (!raw) {
        return Unexpected(malformed("extended capabilities run past the end"));
    }
    // The name offsets follow the string offsets: one per extended capability.
    std::vector<std::size_t> name_offsets;
    const std::size_t name_count = *bools + *nums + *strs;
    for (std::size_t i = 0; i < name_count; ++i) {
        auto v = in.i16();
        if (!v || *v < 0) {
            return Unexpected(malformed("bad extended name offset"));
        }
        name_offsets.push_back(static_cast<std::size_t>(*v));
    }
    auto table = in.bytes(*table_size);
    if (!table) {
        return Unexpected(malformed("extended string table runs past the end"));
    }

    // Values come first in the table; the names start after the last value.
    std::vector<std::optional<std::string>> values;
    std::size_t names_start = 0;
    for (const auto& offset : raw->offsets) {
        if (!offset) {
            // The empty place keeps later values in step with their names.
            values.emplace_back();
            continue;
        }
        auto value = table_string(*table, *offset);
        if (!value) {
            return Unexpected(malformed("extended string outside its table"));
        }
        // The largest end is taken because offsets may come in any order. With "ab" at 0 and "cde"
        // at 3 the ends are 3 and 7, so the names start at 7 and a name offset of 0 means position
        // 7 of the table.
        names_start = std::max(names_start, *offset + value->size() + 1);
        values.push_back(std::move(value));
    }
    std::vector<std::string> names;
    for (auto offset : name_offsets) {
        auto name = table_string(*table, names_start + offset);
        if (!name) {
            return Unexpected(malformed("extended name outside its table"));
        }
        names.push_back(std::move(*name));
    }

    // One index runs through all three kinds, as the names are stored booleans first, then
    // numbers, then strings. It also moves on for absent entries; otherwise later values would get
    // the wrong names. It stays in range because there is one name per entry.
    std::size_t n = 0;
    for (const auto& b : raw->booleans) {
        if (b) {
            out.booleans[names[n]] = *b;
        }
        ++n;
    }
    for (const auto& v : raw->numbers) {
        if (v) {
            out.numbers[names[n]] = *v;
        }
        ++n;
    }
    for (auto& v : values) {
        if (v) {
            // Assignment replaces a standard capability of the same name, so the extended value
            // wins.
            out.strings[names[n]] = std::move(*v);
        }
        ++n;
    }
    return {};
}

}  // namespace

std::optional<std::int32_t> TerminfoDescription::number(std::string_view name) const {
    auto it = numbers.find(name);
    if (it == numbers.end()) {
        return std::nullopt;
    }
    return it->second;
}

// The pointer leads into the description itself and is valid only while that lives and keeps the
// entry; null means the capability is absent.
const std::string* TerminfoDescription::string(std::string_view name) const {
    auto it = strings.find(name);
    return it == strings.end() ? nullptr : &it->second;
}

platform::Result<TerminfoDescription> parse_terminfo(std::string_view data) {
    Reader in(data);
    auto magic = in.i16();
    if (!magic) {
        return Unexpected(malformed("truncated header"));
    }
    std::size_t number_width;
    if (*magic == legacy_magic) {
        number_width = 2;
    } else if (*magic == extended_number_magic) {
        number_width = 4;
    } else {
        return Unexpected(malformed("unknown magic number"));
    }
    auto names_size = read_count(in);
    auto bools = read_count(in);
    auto nums = read_count(in);
    auto strs = read_count(in);
    auto table_size = read_count(in);
    if (!names_size || !bools || !nums || !strs || !table_size) {
        return Unexpected(malformed("truncated or negative header"));
    }

    TerminfoDescription out;
    auto names = in.bytes(*names_size);
    if (!names) {
        return Unexpected(malformed("names run past the end"));
    }
    // Without a NUL, find gives npos and the whole block is taken as the line.
    std::string_view name_line = names->substr(0, names->find('\0'));
    while (!name_line.empty()) {
        auto bar = name_line.find('|');
        // "xterm|xterm-color|X terminal" gives three names; the last has no bar after it and ends
        // the loop.
        out.names.emplace_back(name_line.substr(0, bar));
        if (bar == std::string_view::npos) {
            break;
        }
        name_line.remove_prefix(bar + 1);
    }

    auto raw = read_sections(in, {*bools, *nums, *strs}, number_width);
    if (!raw) {
        return Unexpected(malformed("capabilities run past the end"));
    }
    auto table = in.bytes(*table_size);
    if (!table) {
        return Unexpected(malformed("string table runs past the end"));
    }

    auto bool_names = standard_boolean_names();
    // Stops at the shorter of the two, so a file may hold fewer or more entries than there are
    // known names.
    for (std::size_t i = 0; i < raw->booleans.size() && i < bool_names.size(); ++i) {
        if (raw->booleans[i]) {
            out.booleans.emplace(bool_names[i], *raw->booleans[i]);
        }
    }
    auto number_names = standard_number_names();
    for (std::size_t i = 0; i < raw->numbers.size() && i < number_names.size(); ++i) {
        if (raw->numbers[i]) {
            out.numbers.emplace(number_names[i], *raw->numbers[i]);
        }
    }
    auto string_names = standard_string_names();
    // Runs over all offsets, unlike the loops above, so a bad offset is refused even where no name
    // is known for it.
    for (std::size_t i = 0; i < raw->offsets.size(); ++i) {
        if (!raw->offsets[i]) {
            continue;
        }
        auto value = table_string(*table, *raw->offsets[i]);
        if (!value) {
            return Unexpected(malformed("string outside the string table"));
        }
        if (i < string_names.size()) {
            out.strings.emplace(string_names[i], std::move(*value));
        }
    }

    // The extended capabilities, when present, start at the next even position.
    if (in.align() && in.remaining() > 0) {
        // Bytes are left here, so they must form a complete extended section; a broken one fails
        // the whole parse, standard capabilities included.
        if (auto r = read_extended(in, number_width, out); !r) {
            return Unexpected(r.error());
        }
    }
    return out;
}

platform::Result<TerminfoDescription> read_terminfo_file(const std::filesystem::path& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        return Unexpected(platform::error_from(ec).with_path(path));
    }
    // Checked before the file is opened, so an oversized one is never loaded into memory.
    if (size > max_file_size) {
        return Unexpected(malformed("file too large").with_path(path));
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return Unexpected(
            platform::Error::custom(platform::ErrorKind::Other, "cannot open the file")
                .with_path(path));
    }
    // The extra parentheses around the first argument keep this from being read as a function
    // declaration.
    std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        return Unexpected(
            platform::Error::custom(platform::ErrorKind::Other, "cannot read the file")
                .with_path(path));
    }
    return parse_terminfo(data);
}

}  // namespace intake::runner::formats
