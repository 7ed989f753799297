/*
 * Drives a file stream against real temporary directories and looks at what the target path and
 * its directory hold before, during and after a write. Each test creates the stream, writes to it
 * and then either completes it or lets it go out of scope, since those two endings decide whether
 * the text appears at the path. The directory listing shows the file that holds the text in
 * progress, which a check of the target path alone would miss.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/terminal/output_stream.hpp"
#include "platform/testing/system_info.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace intake::runner::formats {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Sorted because directory_iterator gives entries in no specified order.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The path holds no file while the text is written, not even one from before; completing puts
// the whole text there, in place of whatever another writer put there meanwhile.
TEST(WholeFileStream, ThePathHoldsTheWholeTextOrNothing) {
    test::TempDir dir;
    const fs::path path = dir / "report.xml";
    test::write_file(path, "an earlier report");
    auto stream = WholeFileStream::create(path);
    ASSERT_TRUE(stream.has_value()) << stream.error().debug();
    EXPECT_FALSE(fs::exists(path));
    ASSERT_TRUE((*stream)->write("<whole").has_value());
    ASSERT_TRUE((*stream)->write("/>").has_value());
    EXPECT_FALSE(fs::exists(path));
    // The unfinished text lies in the same directory under a longer name. The size is asserted
    // first, as the next line indexes the list.
    ASSERT_EQ(names_in(dir.path()).size(), 1u);
    EXPECT_THAT(names_in(dir.path())[0], ::testing::StartsWith("report.xml."));
    test::write_file(path, "another writer's report");
    ASSERT_TRUE((*stream)->complete().has_value());
    EXPECT_EQ(test::read_file(path), "<whole/>");
    EXPECT_THAT(names_in(dir.path()), ElementsAre("report.xml"));
    EXPECT_TRUE((*stream)->complete().has_value()) << "completing twice changes nothing";
    EXPECT_EQ(test::read_file(path), "<whole/>");
}

TEST(WholeFileStream, AStreamThatIsNotCompletedLeavesNothing) {
    test::TempDir dir;
    {
        auto stream = WholeFileStream::create(dir / "report.xml");
        ASSERT_TRUE(stream.has_value());
        // The scope ends without complete(), so destroying the stream is what has to remove the
        // half-written file.
        ASSERT_TRUE((*stream)->write("<half").has_value());
    }
    EXPECT_THAT(names_in(dir.path()), IsEmpty());
}

TEST(WholeFileStream, ErrorsNameThePathAsked) {
    test::TempDir dir;
    // The parent directory does not exist, so create() itself fails, and the error has to carry
    // the path given here, not the name of a file used on the way.
    const fs::path path = dir / "missing" / "report.xml";
    auto stream = WholeFileStream::create(path);
    ASSERT_FALSE(stream.has_value());
    ASSERT_TRUE(stream.error().path.has_value());
    EXPECT_EQ(*stream.error().path, path);
}

// A device cannot be replaced: it is written as it is.
TEST(WholeFileStream, WhatIsNoRegularFileIsWrittenInPlace) {
    if (platform::running_on_windows()) {
        GTEST_SKIP() << "no device file to write to";
    }
    auto stream = WholeFileStream::create("/dev/null");
    ASSERT_TRUE(stream.has_value()) << stream.error().debug();
    ASSERT_TRUE((*stream)->write("gone").has_value());
    ASSERT_TRUE((*stream)->complete().has_value());
    // Had completing put a new file over the path, it would now be a regular file.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

}  // namespace
}  // namespace intake::runner::formats
