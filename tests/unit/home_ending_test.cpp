// The run's ending removes every home and from then on refuses to write into one. It ends the
// process's homes for good, so this program holds this test alone.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>

#include "execution/process_exit.hpp"
#include "suite/sandbox_home.hpp"

namespace intake::suite {
namespace {

std::span<const std::byte> bytes_of(std::string_view text) {
    return std::as_bytes(std::span<const char>(text.data(), text.size()));
}

void expect_ending(const platform::Result<void>& result) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, platform::ErrorKind::Interrupted);
    EXPECT_EQ(result.error().message, "the run is ending");
}

TEST(HomeEnding, NoHomeIsWrittenOrMadeOnceTheEndingHasBegun) {
    auto home = SandboxHome::create();
    ASSERT_TRUE(home) << home.error().debug();
    ASSERT_TRUE(home->create_directories("a/b"));
    ASSERT_TRUE(home->write_file("a/b/file.txt", bytes_of("before")));
    EXPECT_TRUE(std::filesystem::is_regular_file(home->path() / "a/b/file.txt"));

    // The clean-up an ending runs, without the ending of the process.
    runner::clean_up_before_abort();
    EXPECT_FALSE(std::filesystem::exists(home->path()));
    expect_ending(home->write_file("after.txt", bytes_of("after")));
    expect_ending(home->create_directories("c"));
    EXPECT_FALSE(std::filesystem::exists(home->path()));

    const auto late = SandboxHome::create();
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message, "the run is ending");
}

}  // namespace
}  // namespace intake::suite
