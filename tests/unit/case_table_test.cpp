/*
 * Checks the table that case_table() returns in two ways: its names, order and flags against fixed
 * values, and its recorded line and column spans against the text of the source they point into.
 * The second check opens that source under INTAKE_SOURCE_DIR at run time, so a span that no longer
 * matches the file makes it fail.
 */
#include "suite/case_table.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace intake::suite {
namespace {

// A file that cannot be opened gives an empty vector, so the caller has to check for that.
std::vector<std::string> source_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(CaseTable, ThreeIntegrationCasesInByteOrder) {
    auto table = case_table();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].name, "message_file_body_accepted");
    EXPECT_EQ(table[1].name, "positional_mangled_body_rejected");
    EXPECT_EQ(table[2].name, "stdin_body_accepted");
    for (const auto& test : table) {
        EXPECT_EQ(test.kind, runner::TestKind::Integration);
        EXPECT_FALSE(test.ignore);
        EXPECT_FALSE(test.ignore_message);
        EXPECT_FALSE(test.failure_expectation.is_expected());
        EXPECT_FALSE(test.compile_fail);
        EXPECT_FALSE(test.no_run);
        EXPECT_FALSE(test.is_benchmark());
        EXPECT_EQ(test.name_padding, runner::NamePadding::None);
    }
}

TEST(CaseTable, RecordedSpansPointAtTheNamesInTheSource) {
    auto table = case_table();
    const std::string relative = table[0].source_path;
    EXPECT_EQ(relative, "suite\\src\\intake_cases.cpp");
    std::string path = std::string(INTAKE_SOURCE_DIR) + "/suite/src/intake_cases.cpp";
    auto lines = source_lines(path);
    ASSERT_FALSE(lines.empty()) << path;
    std::uint32_t previous_line = 0;
    for (const char* name : {"stdin_body_accepted", "message_file_body_accepted",
                             "positional_mangled_body_rejected"}) {
        // Starting at the first entry keeps the pointer valid; a name missing from the table then
        // fails the name assertion below.
        const auto* test = &table[0];
        for (const auto& t : table) {
            if (t.name == name)
                test = &t;
        }
        ASSERT_EQ(test->name, name);
        EXPECT_EQ(test->source_path, relative);
        EXPECT_EQ(test->start_line, test->end_line);
        // The end column is exclusive: a name of 19 characters that starts at column 5 ends at
        // column 24.
        EXPECT_EQ(test->end_col - test->start_col, test->name.size());
        ASSERT_LE(test->start_line, lines.size());
        // Recorded lines and columns count from 1, the vector and the string from 0.
        const std::string& line = lines[test->start_line - 1];
        EXPECT_EQ(line.substr(test->start_col - 1, test->name.size()), test->name) << line;
        // The declarations stand in the source as stdin, message file, positional.
        EXPECT_GT(test->start_line, previous_line);
        previous_line = test->start_line;
    }
}

}  // namespace
}  // namespace intake::suite
