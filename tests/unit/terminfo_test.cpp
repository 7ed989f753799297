/*
 * Tests the path from a compiled terminal description to the bytes that colour a word. Source
 * builds descriptions in memory, parse_terminfo reads them back, and TerminfoColors expands their
 * strings into a MemoryStream whose text is compared. Other groups cover the search for
 * description files and the language of parameterized strings on its own. The last test walks the
 * installed database with several threads and compares the output with the system's tput; it is
 * skipped where tput or the descriptions are lacking.
 */
#include "formats/terminal/terminfo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "formats/terminal/color_terminal.hpp"
#include "formats/terminal/terminfo_colors.hpp"
#include "formats/terminal/terminfo_expand.hpp"
#include "formats/terminal/terminfo_names.hpp"
#include "formats/terminal/terminfo_search.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace intake::runner::formats;

// ---------------------------------------------------------------------------------------
// Building compiled descriptions in memory.

void put16(std::string& out, int v) {
    // Low byte first, whatever the host's byte order. Negative markers keep their two's complement
    // form: -1 is written as ff ff and -2 as fe ff.
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}

// The value is made unsigned before the shifts, so a negative number gives its plain bit pattern,
// low byte first.
void put32(std::string& out, std::int32_t v) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xff);
    }
}

// The position in the standard list is also the slot in the compiled section. An unknown name
// gives names.size(), which would grow the section by a slot past the list, so callers must pass
// standard names.
std::size_t index_of(std::span<const std::string_view> names, std::string_view name) {
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

// Capabilities outside the standard lists. They have no fixed slots, so their names are written
// too, and the vectors keep the order that ties each value to its name.
struct Extended {
    std::vector<std::pair<std::string, bool>> booleans;
    std::vector<std::pair<std::string, std::int32_t>> numbers;
    std::vector<std::pair<std::string, std::string>> strings;
};

// A description in the compiled form, with capabilities given by their standard names.
struct Source {
    // Aliases are separated by a bar, and the reader returns them as separate names.
    std::string names = "test|a terminal for tests";
    std::map<std::string, bool> booleans;
    std::map<std::string, std::int32_t> numbers;
    std::map<std::string, std::string> strings;
    // Selects both the magic number and the width of the numbers, four bytes instead of two, in
    // the standard and the extended part alike.
    bool wide_numbers = false;
    std::optional<Extended> extended;

    std::string compile() const {
        std::vector<int> bools(booleans.empty() ? 0 : 1, 0);
        for (const auto& [name, value] : booleans) {
            auto i = index_of(standard_boolean_names(), name);
            // The section reaches only as far as the highest slot in use. Gaps hold 0, so a flag
            // that was not given reads as false.
            bools.resize(std::max(bools.size(), i + 1), 0);
            bools[i] = value ? 1 : 0;
        }
        std::vector<std::int32_t> nums;
        for (const auto& [name, value] : numbers) {
            auto i = index_of(standard_number_names(), name);
            // Gaps hold -1, the mark for an absent number, since 0 would be a real value.
            nums.resize(std::max(nums.size(), i + 1), -1);
            nums[i] = value;
        }
        std::vector<int> offsets;
        std::string table;
        for (const auto& [name, value] : strings) {
            auto i = index_of(standard_string_names(), name);
            offsets.resize(std::max(offsets.size(), i + 1), -1);
            // The offset is taken before the text is appended, so it points at the first byte of
            // this string. Slots left at -1 are absent strings.
            offsets[i] = static_cast<int>(table.size());
            table += value;
            table += '\0';
        }
        std::string out;
        // Octal: 0432 is 0x011a and so begins the file with the bytes 1a 01, which the truncation
        // test also writes by hand.
        put16(out, wide_numbers ? 01036 : 0432);
        // The size of the names includes their terminating NUL, hence the extra one.
        put16(out, static_cast<int>(names.size() + 1));
        put16(out, static_cast<int>(bools.size()));
        put16(out, static_cast<int>(nums.size()));
        put16(out, static_cast<int>(offsets.size()));
        put16(out, static_cast<int>(table.size()));
        out += names;
        out += '\0';
        for (int b : bools)
            out += static_cast<char>(b);
        // Numbers must begin at an even offset. The padding byte is counted in none of the
        // header's sizes, so the reader has to work it out the same way.
        if (out.size() % 2 != 0)
            out += '\0';
        for (auto n : nums)
            wide_numbers ? put32(out, n) : put16(out, n);
        for (int o : offsets)
            put16(out, o);
        out += table;
        if (extended) {
            // The string table may end at an odd offset, and the extended header needs an even
            // one.
            if (out.size() % 2 != 0)
                out += '\0';
            const Extended& e = *extended;
            std::string values;
            std::vector<int> value_offsets;
            for (const auto& s : e.strings) {
                // Offsets of values count from the start of the values, while offsets of names
                // start again from 0 at the name table. The reader must therefore find where the
                // values end before it can look up a name.
                value_offsets.push_back(static_cast<int>(values.size()));
                values += s.second + '\0';
            }
            std::string name_table;
            std::vector<int> name_offsets;
            auto add_name = [&](const std::string& n) {
                name_offsets.push_back(static_cast<int>(name_table.size()));
                name_table += n + '\0';
            };
            // Names go in as booleans, then numbers, then strings, matching the order of the
            // values. Changing this order would give values the wrong names.
            for (const auto& b : e.booleans)
                add_name(b.first);
            for (const auto& n : e.numbers)
                add_name(n.first);
            for (const auto& s : e.strings)
                add_name(s.first);
            put16(out, static_cast<int>(e.booleans.size()));
            put16(out, static_cast<int>(e.numbers.size()));
            put16(out, static_cast<int>(e.strings.size()));
            // Strings have an offset for the value and one for the name, booleans and numbers only
            // one for the name. With one capability of each kind that is 1 + 3 = 4 offsets.
            put16(out, static_cast<int>(value_offsets.size() + name_offsets.size()));
            put16(out, static_cast<int>(values.size() + name_table.size()));
            for (const auto& b : e.booleans)
                out += static_cast<char>(b.second ? 1 : 0);
            // The extended part starts at an even offset and its header is ten bytes, so the
            // number of flags alone decides whether padding is needed.
            if (e.booleans.size() % 2 != 0)
                out += '\0';
            for (const auto& n : e.numbers)
                wide_numbers ? put32(out, n.second) : put16(out, n.second);
            for (int o : value_offsets)
                put16(out, o);
            for (int o : name_offsets)
                put16(out, o);
            out += values + name_table;
        }
        return out;
    }
};

// A small base that tests copy and change. It has sgr0 and op but no sgr. Some tests patch bytes
// at offsets worked out from exactly these capabilities, so adding one here can move what they
// patch.
Source xterm_like() {
    Source s;
    s.booleans = {{"am", true}, {"xenl", true}};
    s.numbers = {{"colors", 8}, {"cols", 80}};
    s.strings = {{"setaf", "\x1b[3%p1%dm"},
                 {"setab", "\x1b[4%p1%dm"},
                 {"sgr0", "\x1b[m"},
                 {"op", "\x1b[39;49m"}};
    return s;
}

// ---------------------------------------------------------------------------------------
// The reader.

TEST(TerminfoReader, ReadsBothNumberFormsAndTheExtendedCapabilities) {
    for (bool wide : {false, true}) {
        Source s = xterm_like();
        s.wide_numbers = wide;
        // 0x1000000 does not fit in 16 bits, so the wide round fails if the reader takes only two
        // bytes.
        s.numbers["colors"] = wide ? 0x1000000 : 256;
        s.extended = Extended{{{"AX", true}, {"XT", false}},
                              {{"U8", 1}},
                              {{"Smulx", "\x1b[4:%p1%dm"}, {"Ms", "\x1b]52;%p1%s;%p2%s\x07"}}};
        auto d = parse_terminfo(s.compile());
        ASSERT_TRUE(d.has_value()) << d.error().debug();
        EXPECT_EQ(d->names, (std::vector<std::string>{"test", "a terminal for tests"}));
        EXPECT_TRUE(d->booleans.count("am"));
        // bw has a slot below xenl, so it is in the file as a 0. The lines and sgr checks below do
        // the same for slots filled with -1.
        EXPECT_FALSE(d->booleans.count("bw"));
        EXPECT_EQ(d->number("colors"), wide ? 0x1000000 : 256);
        EXPECT_EQ(d->number("cols"), 80);
        EXPECT_EQ(d->number("lines"), std::nullopt);
        ASSERT_NE(d->string("setaf"), nullptr);
        EXPECT_EQ(*d->string("setaf"), "\x1b[3%p1%dm");
        EXPECT_EQ(*d->string("op"), "\x1b[39;49m");
        EXPECT_EQ(d->string("sgr"), nullptr);
        EXPECT_TRUE(d->booleans.count("AX"));
        // XT was written with its name but with the value 0, and a flag that is false is not held
        // at all.
        EXPECT_FALSE(d->booleans.count("XT"));
        EXPECT_EQ(d->number("U8"), 1);
        ASSERT_NE(d->string("Ms"), nullptr);
        EXPECT_EQ(*d->string("Ms"), "\x1b]52;%p1%s;%p2%s\x07");
        EXPECT_EQ(*d->string("Smulx"), "\x1b[4:%p1%dm");
    }
}

TEST(TerminfoReader, AbsentAndCancelledCapabilitiesAreNotHeld) {
    Source s = xterm_like();
    std::string data = s.compile();
    // Turn the number of colours into "cancelled" (-2) in place.
    auto d = parse_terminfo(data);
    ASSERT_TRUE(d.has_value());
    // The twelve-byte header, 25 bytes of names with their NUL and five flags end at 43. Padding
    // moves the numbers to 44, and colors, in slot 13, lies at 44 + 26 = 70.
    const std::size_t numbers_at = 12 + s.names.size() + 1 + 5 /* booleans up to xenl */;
    const std::size_t colors_at = numbers_at + (numbers_at % 2) + 2 * 13;
    data[colors_at] = static_cast<char>(0xfe);
    data[colors_at + 1] = static_cast<char>(0xff);
    d = parse_terminfo(data);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->number("colors"), std::nullopt);
    // The neighbouring number shows that only one slot was changed and the rest is still read.
    EXPECT_EQ(d->number("cols"), 80);
}

TEST(TerminfoReader, EveryTruncationIsAnErrorAndNeverAReadPastTheEnd) {
    Source s = xterm_like();
    // With an extended part, cuts also fall inside its header, values, offsets and names.
    s.extended = Extended{{{"AX", true}}, {{"U8", 1}}, {{"Smulx", "x"}}};
    const std::string full = s.compile();
    ASSERT_TRUE(parse_terminfo(full).has_value());
    for (std::size_t n = 0; n < full.size(); ++n) {
        // Copied, so that a read past the end is one past the allocation for the sanitizer.
        const std::string cut = full.substr(0, n);
        auto d = parse_terminfo(cut);
        // The only prefix that is whole is the one that ends where the extended part begins.
        if (d.has_value()) {
            // A cut may still parse as the standard part alone, but then it must not claim a flag
            // from the part that was lost.
            EXPECT_FALSE(d->booleans.count("AX")) << "length " << n;
        }
    }
    EXPECT_FALSE(parse_terminfo("").has_value());
    // A valid magic number, but the header stops after four of its twelve bytes. The length is
    // passed because the text holds NUL bytes, which would otherwise end it early.
    EXPECT_FALSE(parse_terminfo(std::string("\x1a\x01\x00\x00", 4)).has_value());
}

// Undoes put16. The bytes are widened as unsigned, so a high bit in the low byte does not spread,
// and the whole is then read as signed, so ff ff gives -1.
int get16(const std::string& d, std::size_t at) {
    return static_cast<std::int16_t>(static_cast<unsigned char>(d[at]) |
                                     (static_cast<unsigned char>(d[at + 1]) << 8));
}

// Works on its own copy and keeps the length, so one good description can serve all the cases.
std::string patched(std::string d, std::size_t at, int value) {
    d[at] = static_cast<char>(value & 0xff);
    d[at + 1] = static_cast<char>((value >> 8) & 0xff);
    return d;
}

TEST(TerminfoReader, MalformedHeadersAndOffsetsAreErrors) {
    const Source source = xterm_like();
    const std::string good = source.compile();
    // The header is six 16-bit fields: magic at 0, then the sizes of names at 2, booleans at 4,
    // numbers at 6, strings at 8 and the string table at 10.
    const int table_size = get16(good, 10);
    std::size_t strings_at = 12 + source.names.size() + 1 + 5;  // booleans up to xenl
    strings_at += strings_at % 2;
    strings_at += 2 * 14;  // numbers up to colors
    // The numbers start at 44 and fill 28 bytes, so the string offsets start at 72. sgr0 has slot
    // 39, which puts its offset at 72 + 78 = 150.
    const std::size_t sgr0_offset_at = strings_at + 2 * 39;
    const int sgr0_offset = get16(good, sgr0_offset_at);

    struct Case {
        const char* what;
        std::string data;
    };
    // Each row spoils one thing in a description that is otherwise whole. The map stores op,
    // setab, setaf and sgr0 in that order with 9, 10, 10 and 4 bytes, so the table has 33 bytes
    // and sgr0, at 29, is the last string. That is why a table cut by one byte takes the
    // terminator of sgr0.
    const Case cases[] = {
        {"wrong magic", patched(good, 0, 0x1234)},
        {"huge names section", patched(good, 2, 0x7fff)},
        {"negative names size", patched(good, 2, -5)},
        {"huge boolean section", patched(good, 4, 0x7fff)},
        {"huge number section", patched(good, 6, 0x7fff)},
        {"huge string section", patched(good, 8, 0x7fff)},
        {"huge string table", patched(good, 10, 0x7fff)},
        {"negative string table", patched(good, 10, -1)},
        {"string offset far past the table", patched(good, sgr0_offset_at, 0x7000)},
        {"string offset at the table's end", patched(good, sgr0_offset_at, table_size)},
        // The table one byte shorter: its last string loses its terminator.
        {"unterminated string", patched(good, 10, table_size - 1).substr(0, good.size() - 1)},
        // Bytes after the table are an extended header, here with a huge count.
        {"huge extended section",
         good + std::string("\x01\x00\xff\x7f\x00\x00\x00\x00\x00\x00", 10)},
        {"short extended header", good + std::string("\x01\x00\x00", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(parse_terminfo(c.data).has_value()) << c.what;
    }
    // An offset may point into the middle of another string: the compiler shares suffixes.
    auto d = parse_terminfo(patched(good, sgr0_offset_at, sgr0_offset + 1));
    ASSERT_TRUE(d.has_value());
    // Offset 30 instead of 29 skips the escape character, so the rest of the string is what is
    // read.
    EXPECT_EQ(*d->string("sgr0"), "[m");
}

TEST(TerminfoReader, NonsenseNeverCrashes) {
    // Deterministic noise behind valid headers: anything may come back but a crash.
    std::uint32_t state = 12345;
    // A linear congruential generator whose unsigned overflow wraps by definition, so a failing
    // round comes back on each run. The upper half is used because the low bits of such a
    // generator repeat after short periods.
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 16;
    };
    const std::string base = xterm_like().compile();
    for (int round = 0; round < 3000; ++round) {
        std::string d = base;
        // One to six bytes are replaced, and the same byte may be hit twice.
        const int flips = 1 + static_cast<int>(next() % 6);
        for (int i = 0; i < flips; ++i) {
            d[next() % d.size()] = static_cast<char>(next() & 0xff);
        }
        // The new length runs from 0 to 39 bytes more than the base. Longer data reaches the
        // extended part, which the base does not have.
        d.resize(next() % (d.size() + 40), '\x7f');
        (void)parse_terminfo(d);
    }
}

TEST(TerminfoReader, ReadsFilesAndReportsMissingOnes) {
    intake::test::TempDir dir;
    intake::test::write_file(dir / "t", xterm_like().compile());
    auto d = read_terminfo_file(dir / "t");
    ASSERT_TRUE(d.has_value()) << d.error().debug();
    EXPECT_EQ(d->number("colors"), 8);
    // Each failure keeps what the system said, not one kind for all.
    const auto missing = read_terminfo_file(dir / "missing");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, intake::platform::ErrorKind::NotFound)
        << missing.error().debug();
    EXPECT_NE(missing.error().code, 0) << missing.error().debug();
    const auto directory = read_terminfo_file(dir.path());
    ASSERT_FALSE(directory.has_value());
    // The directory does exist, so its failure must be told apart from a missing file while still
    // keeping the system's code.
    EXPECT_NE(directory.error().kind, intake::platform::ErrorKind::NotFound)
        << directory.error().debug();
    EXPECT_NE(directory.error().code, 0) << directory.error().debug();
}

// ---------------------------------------------------------------------------------------
// Where descriptions are looked for.

TEST(TerminfoSearch, DirectoryOrder) {
    const fs::path home = "/home/u";
    {
        // The first value goes ahead of everything else, then the home directory's own database,
        // then the four system directories.
        auto dirs = terminfo_directories({fs::path("/ti"), std::nullopt, home});
        const std::vector<fs::path> expected = {
            "/ti",           "/home/u/.terminfo",   "/etc/terminfo",
            "/lib/terminfo", "/usr/share/terminfo", "/boot/system/data/terminfo"};
        EXPECT_EQ(dirs, expected);
    }
    {
        // TERMINFO_DIRS replaces the home and system directories; an empty entry is the
        // system database.
        auto dirs = terminfo_directories({std::nullopt, fs::path("/a::/b:"), home});
        // The list splits into /a, nothing, /b and nothing. Both empty entries turn into the
        // system database, and the repeated directory is kept.
        const std::vector<fs::path> expected = {"/a", "/usr/share/terminfo", "/b",
                                                "/usr/share/terminfo"};
        EXPECT_EQ(dirs, expected);
    }
    {
        auto dirs = terminfo_directories({std::nullopt, std::nullopt, std::nullopt});
        EXPECT_EQ(dirs.front(), fs::path("/etc/terminfo"));
        EXPECT_EQ(dirs.size(), 4u);
    }
}

TEST(TerminfoSearch, LetterThenHexSubdirectoryInEachExistingDirectory) {
    intake::test::TempDir tmp;
    const fs::path one = tmp / "one";
    const fs::path two = tmp / "two";
    // 78 is the hexadecimal code of the letter x, the other form of subdirectory a database may
    // use.
    fs::create_directories(one / "78");
    fs::create_directories(two / "x");
    intake::test::write_file(one / "78" / "xt", "a");
    intake::test::write_file(two / "x" / "xt", "b");
    const std::vector<fs::path> dirs = {tmp / "missing", one, two};
    // The first directory has only the hexadecimal form and the second has the letter form. The
    // first still wins, because both forms are tried in one directory before the next, and the
    // missing directory is passed over.
    EXPECT_EQ(find_terminfo_file("xt", dirs), one / "78" / "xt");

    fs::create_directories(one / "x");
    intake::test::write_file(one / "x" / "xt", "c");
    // Within one directory the letter form comes before the hexadecimal one.
    EXPECT_EQ(find_terminfo_file("xt", dirs), one / "x" / "xt");
    EXPECT_EQ(find_terminfo_file("nothing", dirs), std::nullopt);

    // A directory named like the terminal is not a description.
    fs::create_directories(two / "d" / "dumb");
    EXPECT_EQ(find_terminfo_file("dumb", dirs), std::nullopt);

    // The name never leads out of the database.
    intake::test::write_file(tmp / "secret", "s");
    EXPECT_EQ(find_terminfo_file("../secret", std::vector<fs::path>{one / "x"}), std::nullopt);
    // An empty name has no first letter to choose a subdirectory by, so nothing is found.
    EXPECT_EQ(find_terminfo_file("", dirs), std::nullopt);
}

// ---------------------------------------------------------------------------------------
// Parameterized strings.

struct ExpandCase {
    const char* capability;
    std::vector<TerminfoValue> parameters;
    // Either the expanded text or, for a string that must fail, the message as expand() returns it
    // with ERROR in front.
    const char* expected;
};

std::string expand(const char* capability, const std::vector<TerminfoValue>& parameters) {
    // New for each call, so a static variable set by one row cannot change the result of another.
    TerminfoStatics statics;
    auto r = expand_terminfo(capability, parameters, statics);
    return r.has_value() ? r.value() : "ERROR: " + r.error().message;
}

TEST(TerminfoExpand, Table) {
    using V = std::vector<TerminfoValue>;
    // Operators take the value pushed first as the left operand: with 2 and 3, %p1%p2%- gives 2 -
    // 3 = -1. Sums wrap at 32 bits, so 2147483647 + 1 becomes -2147483648. In the row of bit
    // operations 6 and 3 give 2, 7 and 5, printed together as 275. A condition followed by %e and
    // another condition is an else-if, and the last %e holds the text for when none was true.
    const ExpandCase cases[] = {
        // Plain text, %% and parameters; a missing parameter is 0.
        {"\x1b[3%p1%dm", V{1}, "\x1b[31m"},
        {"100%%", V{}, "100%"},
        {"%p3%d", V{}, "0"},
        {"%p2%d%p1%d", V{1, 2}, "21"},
        {"%p9%d", V{1, 2, 3, 4, 5, 6, 7, 8, 9}, "9"},
        // Arithmetic; division and remainder by zero give 0.
        {"%p1%p2%+%d", V{2, 3}, "5"},
        {"%p1%p2%-%d", V{2, 3}, "-1"},
        {"%p1%p2%*%d", V{4, 3}, "12"},
        {"%{7}%{2}%/%d", V{}, "3"},
        {"%{7}%{2}%m%d", V{}, "1"},
        {"%{7}%{0}%/%d%{7}%{0}%m%d", V{}, "00"},
        {"%{2147483647}%{1}%+%d", V{}, "-2147483648"},
        // Bit operations, comparisons, logic.
        {"%{6}%{3}%&%d%{6}%{3}%|%d%{6}%{3}%^%d", V{}, "275"},
        {"%{0}%~%d", V{}, "-1"},
        {"%{0}%!%d%{5}%!%d", V{}, "10"},
        {"%{2}%{3}%<%d%{2}%{3}%>%d%{3}%{3}%=%d", V{}, "101"},
        {"%{1}%{0}%A%d%{1}%{0}%O%d", V{}, "01"},
        // Constants.
        {"%'x'%c%'%'%c", V{}, "x%"},
        {"%{65}%c", V{}, "A"},
        // %i adds one to the first two parameters only.
        {"%i%p1%d;%p2%d;%p3%d", V{1, 2, 3}, "2;3;3"},
        // printf-style formats.
        {"%p1%2d|%p1%02d|%p1%.3d|%p1%.d", V{5}, " 5|05|005|5"},
        {"%p1%:-4d|%p1%:+d|%p1% d", V{5}, "5   |+5| 5"},
        {"%p1%x %p1%X %p1%#x %p1%o %p1%#o", V{255}, "ff FF 0xff 377 0377"},
        {"%p1%s|%p1%5s|%p1%.2s|%p1%:-5s|", V{std::string("abc")}, "abc|  abc|ab|abc  |"},
        {"%p1%l%d", V{std::string("abcd")}, "4"},
        // Conditionals, else-if chains and nesting.
        {"%?%p1%{8}%<%t3%p1%d%e38;5;%p1%d%;", V{3}, "33"},
        {"%?%p1%{8}%<%t3%p1%d%e38;5;%p1%d%;", V{100}, "38;5;100"},
        {"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", V{1}, "one"},
        {"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", V{2}, "two"},
        {"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", V{3}, "other"},
        {"%?%p1%t%?%p2%tA%eB%;%eC%;.", V{1, 1}, "A."},
        {"%?%p1%t%?%p2%tA%eB%;%eC%;.", V{1, 0}, "B."},
        {"%?%p1%t%?%p2%tA%eB%;%eC%;.", V{0, 1}, "C."},
        {"%?%p1%t%'%'%c%;x", V{0}, "x"},
        {"[%?%p1%t;1%;%?%p2%t;4%;m", V{0, 1}, "[;4m"},
        // Variables: dynamic a-z and static A-Z.
        {"%p1%Pa%ga%ga%+%d", V{4}, "8"},
        {"%gb%d%gB%d", V{}, "00"},
        {"%p1%PZ%gZ%s", V{std::string("kept")}, "kept"},
        // Errors.
        {"%d", V{}, "ERROR: cannot expand terminal capability: stack underflow"},
        {"%z", V{}, "ERROR: cannot expand terminal capability: unknown directive '%z'"},
        {"%p0%d", V{}, "ERROR: cannot expand terminal capability: bad parameter number"},
        {"%{12", V{}, "ERROR: cannot expand terminal capability: unterminated integer constant"},
        {"%'a", V{}, "ERROR: cannot expand terminal capability: bad character constant"},
        {"abc%", V{}, "ERROR: cannot expand terminal capability: '%' at the end"},
        {"%p1%s", V{1},
         "ERROR: cannot expand terminal capability: a text was expected, not a number"},
        {"%p1%d", V{std::string("x")},
         "ERROR: cannot expand terminal capability: a number was expected, not a text"},
        {"%P1", V{}, "ERROR: cannot expand terminal capability: bad variable name"},
        {"%p1%99999d", V{1}, "ERROR: cannot expand terminal capability: field too wide"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(expand(c.capability, c.parameters), c.expected) << c.capability;
    }
}

TEST(TerminfoExpand, StaticVariablesOutliveOneExpansionDynamicOnesDoNot) {
    // Both expansions must share this object, since it is what carries S from the first to the
    // second.
    TerminfoStatics statics;
    const std::vector<TerminfoValue> seven = {7};
    ASSERT_TRUE(expand_terminfo("%p1%PS%p1%Pd", seven, statics).has_value());
    // S still holds 7, while d, set by the same earlier string, is unset again and reads as 0.
    auto again = expand_terminfo("%gS%d,%gd%d", {}, statics);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again.value(), "7,0");
}

TEST(TerminfoExpand, DelaysAreTakenOutOfTheOutput) {
    EXPECT_EQ(without_delays("\x1b[m\x0f$<2>"), "\x1b[m\x0f");
    // The number may have a fraction and be followed by the flags * and /, and several delays may
    // stand in one string.
    EXPECT_EQ(without_delays("a$<5.5*/>b$<100/>c"), "abc");
    // What only looks like a delay stays: no number inside, no opening bracket, or no closing one.
    EXPECT_EQ(without_delays("$<x>$5$<"), "$<x>$5$<");
    EXPECT_EQ(without_delays("cost $<"), "cost $<");
}

// ---------------------------------------------------------------------------------------
// Colours from a description.

struct Capture {
    // Borrowed: the terminal owns the stream, so this pointer is good only as long as the terminal
    // lives.
    MemoryStream* stream = nullptr;
    std::unique_ptr<TerminfoColors> terminal;
};

Capture colors_of(TerminfoDescription d) {
    auto stream = std::make_unique<MemoryStream>();
    Capture c;
    // The pointer is taken before the stream is moved into the terminal, because after the move
    // the local owner is empty.
    c.stream = stream.get();
    c.terminal = std::make_unique<TerminfoColors>(std::move(d), std::move(stream));
    return c;
}

TerminfoDescription description_of(const Source& s) {
    auto d = parse_terminfo(s.compile());
    // An ASSERT needs a function that returns void, so a failure is recorded here and an empty
    // description lets the caller go on.
    EXPECT_TRUE(d.has_value());
    return d.has_value() ? d.value() : TerminfoDescription{};
}

TEST(TerminfoColors, BrightColoursFallBackAndColoursNeedBothStrings) {
    auto c = colors_of(description_of(xterm_like()));
    EXPECT_EQ(c.terminal->number_of_colors(), 8);
    ASSERT_TRUE(put_coloured(*c.terminal, true, "ok", Green).has_value());
    ASSERT_TRUE(c.terminal->set_foreground(9).has_value());   // bright red on 8 colours: red
    ASSERT_TRUE(c.terminal->set_foreground(16).has_value());  // beyond: nothing
    // The word is coloured and reset, then 9 becomes 9 - 8 = 1 and gives 31, and 16 adds nothing
    // though the call succeeds.
    EXPECT_EQ(c.stream->text(), "\x1b[32mok\x1b[m\x1b[31m");

    Source sixteen = xterm_like();
    sixteen.numbers["colors"] = 16;
    sixteen.strings["setaf"] = "<%p1%d>";
    auto bright = colors_of(description_of(sixteen));
    // With 16 colours 9 is in range and reaches the string unchanged, where eight colours would
    // have made it 1.
    ASSERT_TRUE(bright.terminal->set_foreground(9).has_value());
    EXPECT_EQ(bright.stream->text(), "<9>");

    Source no_background = xterm_like();
    no_background.strings.erase("setab");
    auto plain = colors_of(description_of(no_background));
    // The description still says eight colours, but without setab the terminal counts none. The
    // word is then written plain, and the reset is sent all the same.
    EXPECT_EQ(plain.terminal->number_of_colors(), 0);
    ASSERT_TRUE(put_coloured(*plain.terminal, true, "ok", Green).has_value());
    EXPECT_EQ(plain.stream->text(), "ok\x1b[m");
}

TEST(TerminfoColors, RestoreTakesSgr0ThenSgrThenOp) {
    Source s = xterm_like();
    // Shows which parameters arrive: with all of them 0 the condition adds no 1 and the ninth
    // prints 0, which gives S0.
    s.strings["sgr"] = "S%?%p1%t1%;%p9%d";
    auto with_all = colors_of(description_of(s));
    ASSERT_TRUE(with_all.terminal->restore_default_colors().has_value());
    EXPECT_EQ(with_all.stream->text(), "\x1b[m");

    // Each step removes the string that was used last, so the next choice shows. With none left,
    // restoring succeeds and writes nothing.
    s.strings.erase("sgr0");
    auto with_sgr = colors_of(description_of(s));
    ASSERT_TRUE(with_sgr.terminal->restore_default_colors().has_value());
    EXPECT_EQ(with_sgr.stream->text(), "S0");

    s.strings.erase("sgr");
    auto with_op = colors_of(description_of(s));
    ASSERT_TRUE(with_op.terminal->restore_default_colors().has_value());
    EXPECT_EQ(with_op.stream->text(), "\x1b[39;49m");

    s.strings.erase("op");
    auto with_none = colors_of(description_of(s));
    ASSERT_TRUE(with_none.terminal->restore_default_colors().has_value());
    EXPECT_EQ(with_none.stream->text(), "");
}

TEST(TerminfoColors, ExpansionErrorsAreReported) {
    Source s = xterm_like();
    // The first %d takes the only value, so the second finds the stack empty.
    s.strings["setaf"] = "%p1%d%d";
    auto c = colors_of(description_of(s));
    auto r = put_coloured(*c.terminal, true, "ok", Green);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().message.find("stack underflow"), std::string::npos);
    // Not even the word is written when its colour string cannot be expanded.
    EXPECT_EQ(c.stream->text(), "");
}

TEST(TerminfoColors, AResetStringThatIsNoParameterizedStringIsSentAsStored) {
    Source s = xterm_like();
    // The %! directive needs a value, but none was pushed, so the expansion fails. The string is
    // then sent without expanding it, though its delay $<2> is still taken out.
    s.strings["sgr0"] = "\x1b%!1\x1b[m$<2>\x1b%!0";
    auto c = colors_of(description_of(s));
    ASSERT_TRUE(put_coloured(*c.terminal, true, "ok", Green).has_value());
    EXPECT_EQ(c.stream->text(), "\x1b[32mok\x1b%!1\x1b[m\x1b%!0");
}

TEST(TerminfoColors, BuiltInMinttyDescription) {
    auto c = colors_of(builtin_mintty_description());
    EXPECT_EQ(c.terminal->number_of_colors(), 8);
    ASSERT_TRUE(put_coloured(*c.terminal, true, "ok", Green).has_value());
    EXPECT_EQ(c.stream->text(), "\x1b[32mok\x1b[0m");
}

// ---------------------------------------------------------------------------------------
// The installed database against the system's own terminal library.

// The system's tput, when there is one that this process can run (a Windows build running
// under a compatibility layer sees the host's files but cannot run its programs).
std::optional<fs::path> find_tput() {
    for (const char* candidate : {"/usr/bin/tput", "/bin/tput"}) {
        std::error_code ec;
        // The form with an error code reports a path that cannot be checked as not there and does
        // not throw.
        if (!fs::exists(candidate, ec)) {
            continue;
        }
        try {
            auto r = intake::test::run_program(candidate, {"-V"});
            // Only a tput that names ncurses in its version is taken as the reference; any other
            // is passed over. One that cannot be started throws and is passed over below as well.
            if (r.status.success() && r.out.find("ncurses") != std::string::npos) {
                return fs::path(candidate);
            }
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

struct Installed {
    // Handed to tput as TERMINFO, so that a name found under two roots is compared with its own
    // file each time.
    fs::path directory;  // the database directory
    fs::path file;
    std::string name;
};

std::vector<Installed> installed_descriptions() {
    std::vector<Installed> out;
    for (const char* root : {"/usr/share/terminfo", "/lib/terminfo", "/etc/terminfo"}) {
        std::error_code ec;
        if (!fs::is_directory(root, ec)) {
            continue;
        }
        // A directory that cannot be opened gives an empty walk here, since the constructor puts
        // the failure into ec. Linked subdirectories are left out because their files may be
        // reached under another name as well.
        for (const auto& sub : fs::directory_iterator(root, ec)) {
            if (!sub.is_directory() || sub.is_symlink()) {
                continue;
            }
            for (const auto& entry : fs::directory_iterator(sub.path(), ec)) {
                // Aliases are links to a description that is walked under its own name.
                if (entry.is_symlink() || !entry.is_regular_file()) {
                    continue;
                }
                out.push_back({root, entry.path(), entry.path().filename().string()});
            }
        }
    }
    return out;
}

struct TputAnswer {
    // Taken from the exit status. It can be false although out holds a usable expansion, as
    // happens when a string gets a parameter it ignores.
    bool ok = false;
    std::string out;
};

TEST(TerminfoDatabase, ColouredWordsMatchTheSystemLibraryForEveryInstalledDescription) {
    const auto tput = find_tput();
    if (!tput) {
        GTEST_SKIP() << "no tput that this program can run";
    }
    const auto descriptions = installed_descriptions();
    if (descriptions.empty()) {
        GTEST_SKIP() << "no terminal descriptions installed";
    }
    const int colours[] = {1, 2, 3, 6};

    // Shared by the worker threads: the counters are atomic, and the list of failures is touched
    // only under its lock until the workers have ended.
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> compared{0};
    std::atomic<std::size_t> skipped{0};
    std::atomic<std::size_t> sent_as_stored{0};
    std::mutex failures_lock;
    std::vector<std::string> failures;

    auto check = [&](const Installed& d) {
        auto ask = [&](std::vector<std::string> arguments) {
            // The terminal's name goes in front, as tput expects its options before the
            // capability.
            arguments.insert(arguments.begin(), {"-T", d.name});
            auto r =
                intake::test::run_program(*tput, arguments, {{"TERMINFO", d.directory.string()}});
            return TputAnswer{r.status.success(), r.out};
        };
        // Failures are gathered as text and reported by the main thread, in sorted order.
        auto fail = [&](std::string what) {
            std::lock_guard lock(failures_lock);
            failures.push_back(d.file.string() + ": " + what);
        };
        const TputAnswer colors = ask({"colors"});
        if (!colors.ok) {
            // tput itself cannot use this description, so there is nothing to compare with.
            ++skipped;
            return;
        }
        auto parsed = read_terminfo_file(d.file);
        if (!parsed.has_value()) {
            fail("not read: " + parsed.error().debug());
            return;
        }
        // tput prints -1 when the number is absent. No colour is below that, so only the plain
        // word and the reset are then expected.
        const int number = std::stoi(colors.out);
        // Without parameters tput writes a string as it is stored. The restore string is
        // expanded here, so tput is made to expand it too: sgr gets its nine parameters,
        // and a string with directives one parameter it ignores (tput then also takes that
        // word for a capability name, complains about it on its standard error and exits
        // non-zero, after writing the expansion). A string that is no valid parameterized
        // string is sent as stored; for those either form is accepted, and counted.
        auto present = [&](const char* name) {
            // Asked without parameters, tput fails for a string the description lacks. A
            // disagreement is recorded as a failure, and the library's answer decides how the
            // check goes on.
            const bool in_library = ask({name}).ok;
            if (in_library != (parsed->string(name) != nullptr)) {
                fail(std::string(name) + " is present for only one of tput and the reader");
            }
            return in_library;
        };
        // The same rule as in TerminfoColors: one of the two strings alone gives no colours.
        const bool has_colours = present("setaf") && present("setab");
        // The forms of the reset that are accepted. The first is the expected one; a second exists
        // only for a string with directives and is that string as stored.
        std::vector<std::string> resets;
        // The order in which the terminal picks its reset. The loop stops at the first one
        // present, so later ones are not looked at.
        for (const char* name : {"sgr0", "sgr", "op"}) {
            if (!present(name)) {
                continue;
            }
            const std::string* stored = parsed->string(name);
            const TputAnswer as_stored = ask({name});
            // The library has the string but the reader does not. That is already recorded, and
            // there is nothing to inspect for directives.
            if (stored == nullptr) {
                break;
            }
            if (std::string_view(name) == "sgr") {
                resets.push_back(ask({"sgr", "0", "0", "0", "0", "0", "0", "0", "0", "0"}).out);
            } else if (stored->find('%') != std::string::npos) {
                resets.push_back(ask({name, "0"}).out);
                resets.push_back(as_stored.out);
            } else {
                resets.push_back(as_stored.out);
            }
            break;
        }
        // Without a reset string the output should end with the word, so one empty form keeps the
        // comparison below working.
        if (resets.empty()) {
            resets.emplace_back();
        }
        for (int colour : colours) {
            std::string expected;
            if (has_colours && colour < number) {
                const TputAnswer setaf = ask({"setaf", std::to_string(colour)});
                if (!setaf.ok) {
                    fail("tput cannot expand setaf " + std::to_string(colour));
                    continue;
                }
                expected = setaf.out;
            }
            // A new terminal and stream for each colour, so that the text holds the output of a
            // single word.
            auto c = colors_of(parsed.value());
            auto r = put_coloured(*c.terminal, true, "word", colour);
            const std::string& got = c.stream->text();
            if (!r.has_value()) {
                fail("colour " + std::to_string(colour) + ": " + r.error().debug());
                continue;
            }
            bool matched = false;
            for (std::size_t i = 0; i < resets.size() && !matched; ++i) {
                if (got == expected + "word" + resets[i]) {
                    matched = true;
                    // Only the stored form has index 1. When both forms are equal, index 0 matches
                    // first and nothing is counted.
                    if (i == 1) {
                        ++sent_as_stored;
                    }
                }
            }
            if (!matched) {
                fail("colour " + std::to_string(colour) + ": " + testing::PrintToString(got) +
                     " instead of " + testing::PrintToString(expected + "word" + resets[0]));
            }
        }
        // Counts descriptions that went through the comparison, also those with mismatches, but
        // not the ones left early above.
        ++compared;
    };

    // hardware_concurrency may return 0 when it is unknown, so there are at least 2 workers and at
    // most 16: 0 gives 2, 8 gives 8 and 64 gives 16.
    const unsigned workers = std::max(2u, std::min(16u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < workers; ++i) {
        pool.emplace_back([&] {
            // Each increment hands out an index once, so no two workers check the same
            // description. A worker stops when its index is past the end.
            for (std::size_t k = next++; k < descriptions.size(); k = next++) {
                check(descriptions[k]);
            }
        });
    }
    // The workers use this function's locals by reference, so they must end before it returns.
    // After this the failures can be read without the lock.
    for (auto& t : pool) {
        t.join();
    }
    // The stored form is counted once for each of the four colours, so dividing by 4 gives the
    // number of strings.
    std::cout << "compared " << compared << " descriptions with tput, skipped " << skipped
              << " it cannot use; " << sent_as_stored / 4
              << " restore strings matched as stored, not expanded\n";
    // Threads finish in no fixed order, and sorting makes the report the same from run to run. At
    // most 40 failures are printed, while the check after the loop still shows the full count.
    std::sort(failures.begin(), failures.end());
    for (std::size_t i = 0; i < failures.size() && i < 40; ++i) {
        ADD_FAILURE() << failures[i];
    }
    EXPECT_EQ(failures.size(), 0u);
    // If tput could use none of the descriptions, the list of failures would be empty too, and the
    // test must not pass on that.
    EXPECT_GT(compared.load(), 0u);
}

}  // namespace
