// The Windows backend's files, threads and system facts.

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>

#include "platform/environment.hpp"
#include "platform/error.hpp"
#include "platform/filesystem.hpp"
#include "platform/path_text.hpp"
#include "platform/processor_groups.hpp"
#include "platform/program_search.hpp"
#include "platform/testing/hostile_acts.hpp"
#include "platform/testing/system_info.hpp"
#include "platform/thread.hpp"
#include "tests/support/programs.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/temp_dir.hpp"

namespace intake::platform {
namespace {

namespace fs = std::filesystem;

#define SKIP_UNLESS_WINDOWS()                                                         \
    if (!running_on_windows()) {                                                      \
        GTEST_SKIP() << "checks the Windows backend, which this system does not use"; \
    }

// The span does not own its bytes: it points into the caller's text, which must outlive it. For a
// literal, the terminating NUL is not counted.
std::span<const std::byte> bytes_of(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

TEST(Win32Files, DirectoriesFilesAndTreeRemoval) {
    SKIP_UNLESS_WINDOWS();
    auto base = temp_base_directory();
    ASSERT_TRUE(base) << base.error().debug();
    ASSERT_FALSE(base->empty());
    // The thread id keeps runs going on at the same time apart. An earlier run may have left a
    // directory of the same name, so it is removed first; usually there is none, and the result is
    // ignored.
    const fs::path root = *base / ("intake-win32-" + std::to_string(current_thread_id()));
    (void)remove_tree(root);

    ASSERT_TRUE(create_directory_exclusive(root));
    const auto again = create_directory_exclusive(root);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, ErrorKind::AlreadyExists) << again.error().debug();
    EXPECT_EQ(again.error().path, root);
    // The exclusive call makes one level only: with "no" absent, "such" cannot be made.
    const auto missing_parent = create_directory_exclusive(root / "no" / "such");
    ASSERT_FALSE(missing_parent);
    EXPECT_EQ(missing_parent.error().kind, ErrorKind::NotFound) << missing_parent.error().debug();

    const fs::path deep = root / ".claude" / "a" / path_from_utf8("caf\xC3\xA9");
    // The namespace must be written out. The argument is a std::filesystem::path, so an
    // unqualified call would also find std::filesystem::create_directories.
    ASSERT_TRUE(platform::create_directories(deep));
    ASSERT_TRUE(platform::create_directories(deep)) << "an existing directory is no error";
    // Writes 7 bytes and then 2 to the same file; without truncation the size would stay at 7.
    ASSERT_TRUE(write_file(deep / "settings.json", bytes_of("{\"x\":1}")));
    ASSERT_TRUE(write_file(deep / "settings.json", bytes_of("{}")));
    EXPECT_EQ(fs::file_size(deep / "settings.json"), 2u) << "an existing file is truncated";
    ASSERT_TRUE(write_file(root / "locked.txt", bytes_of("read only")));
    // Leaves a read-only file in the tree. Windows refuses to delete such a file as it stands, so
    // the removal below has to deal with that.
    fs::permissions(root / "locked.txt", fs::perms::owner_write, fs::perm_options::remove);
    const auto on_file = platform::create_directories(root / "locked.txt");
    EXPECT_FALSE(on_file) << "a file is in the way";

    ASSERT_TRUE(remove_tree(root));
    EXPECT_FALSE(fs::exists(root));
    // Removing a tree that is not there is an error, which is why calls made only for cleaning up
    // discard the result.
    const auto gone = remove_tree(root);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().kind, ErrorKind::NotFound);
}

// A junction in the tree goes as itself; what it shows, read-only entries included, stays.
TEST(Win32Files, TreeRemovalRemovesAJunctionAndNeverWhatItShows) {
    SKIP_UNLESS_WINDOWS();
    auto base = temp_base_directory();
    ASSERT_TRUE(base) << base.error().debug();
    const fs::path root = *base / ("intake-junction-" + std::to_string(current_thread_id()));
    (void)remove_tree(root);
    // The directory shown through the junction lies beside "home" and not in it, so removing
    // "home" may not touch it by any route.
    ASSERT_TRUE(platform::create_directories(root / "outside" / "sub"));
    ASSERT_TRUE(write_file(root / "outside" / "sub" / "keep.txt", bytes_of("precious")));
    fs::permissions(root / "outside" / "sub" / "keep.txt", fs::perms::owner_write,
                    fs::perm_options::remove);
    ASSERT_TRUE(platform::create_directories(root / "home" / "shows"));
    ASSERT_TRUE(write_file(root / "home" / "own.txt", bytes_of("x")));
    if (auto shown = show_directory_at(root / "outside", root / "home" / "shows"); !shown) {
        (void)remove_tree(root);
        GTEST_SKIP() << "no junction can be made here: " << shown.error().debug();
    }

    EXPECT_TRUE(remove_tree(root / "home"));
    EXPECT_FALSE(fs::exists(root / "home"));
    EXPECT_TRUE(fs::exists(root / "outside" / "sub" / "keep.txt"));
    // Checked apart from the file's existence: a removal that followed the junction could clear
    // the read-only mark on its way to deleting, and leave that trace even if the file survived.
    EXPECT_EQ(
        fs::status(root / "outside" / "sub" / "keep.txt").permissions() & fs::perms::owner_write,
        fs::perms::none)
        << "what the junction shows was changed";
    fs::permissions(root / "outside" / "sub" / "keep.txt", fs::perms::owner_write,
                    fs::perm_options::add);
    EXPECT_TRUE(remove_tree(root));
}

TEST(Win32System, ExecutableRandomBytesAndErrorText) {
    SKIP_UNLESS_WINDOWS();
    auto exe = current_executable();
    ASSERT_TRUE(exe) << exe.error().debug();
    EXPECT_TRUE(exe->is_absolute());
    EXPECT_EQ(exe->extension(), ".exe");
    EXPECT_TRUE(fs::is_regular_file(*exe));

    std::array<std::byte, 32> a{};
    std::array<std::byte, 32> b{};
    ASSERT_TRUE(os_random_bytes(a));
    ASSERT_TRUE(os_random_bytes(b));
    // Both arrays start out as zeros, so a call that reported success without filling them would
    // fail here. Two random draws of 32 bytes do not coincide in practice.
    EXPECT_NE(a, b);

    const Error not_found = os_error(2);  // ERROR_FILE_NOT_FOUND
    EXPECT_EQ(not_found.kind, ErrorKind::NotFound);
    EXPECT_FALSE(not_found.message.empty());
    // Windows ends its system messages with a line break, which would split the line the text is
    // put into.
    EXPECT_NE(not_found.message.back(), '\n');
    EXPECT_EQ(os_error(183).kind, ErrorKind::AlreadyExists);   // ERROR_ALREADY_EXISTS
    EXPECT_EQ(os_error(109).kind, ErrorKind::BrokenPipe);      // ERROR_BROKEN_PIPE
    EXPECT_EQ(os_error(5).kind, ErrorKind::PermissionDenied);  // ERROR_ACCESS_DENIED
}

TEST(Win32Threads, EscapedFailureIsReportedByJoin) {
    SKIP_UNLESS_WINDOWS();
    std::uint64_t seen_id = 0;
    auto ok = Thread::spawn("quiet_case", 2 * 1024 * 1024, [&] { seen_id = current_thread_id(); });
    ASSERT_TRUE(ok) << ok.error().debug();
    // What join() returns is the failure that escaped the thread, so a false value is the good
    // outcome. It also orders the threads: seen_id is written by the other thread and may be read
    // only after this call.
    EXPECT_FALSE(ok->join());
    EXPECT_NE(seen_id, 0u);
    EXPECT_NE(seen_id, current_thread_id());

    // An exception leaving a std::thread would end the process; here it is held and handed over by
    // join().
    auto failing = Thread::spawn("failing_case", 0, [] { throw std::runtime_error("boom"); });
    ASSERT_TRUE(failing);
    EXPECT_TRUE(failing->join());
    EXPECT_GE(processor_count(), 1u);
}

// A machine with more than 64 processors has several groups; a mask covers only one.
TEST(Win32Threads, ProcessorsOfEveryGroupCountUnlessAffinityIsRestricted) {
    constexpr std::uint64_t full = ~std::uint64_t{0};
    // The masks are plain numbers, so the cases run on every system. Equal masks mean no
    // restriction, and the total over all groups is expected: the first row has 64 bits in its
    // mask and still gives 128. A process mask that lacks bits of the group mask counts by its own
    // bits: 0x0B is binary 1011, which gives 3 whether the machine has 8 processors or 160.
    struct Case {
        std::uint64_t process_mask, group_mask;
        std::size_t all_groups, expected;
    } cases[] = {
        {full, full, 128, 128},  // two full groups, nothing restricted
        {0xFF, 0xFF, 8, 8},      // one small group
        {0x0B, 0xFF, 8, 3},      // restricted to three processors
        {0x0B, full, 160, 3},    // restricted on a large machine
        {0, 0, 12, 12},          // no mask could be read
    };
    for (const Case& c : cases) {
        EXPECT_EQ(processors_for_affinity(c.process_mask, c.group_mask, c.all_groups), c.expected)
            << std::hex << c.process_mask << " of " << c.group_mask;
    }
}

TEST(Win32Threads, StackBeyondTheAddressSpaceIsWouldBlock) {
    SKIP_UNLESS_WINDOWS();
    // Far more than a 64-bit process can reserve: the system answers as when its thread
    // resources run out.
    const std::size_t huge = std::size_t{1} << 60;
    auto thread = Thread::spawn("too_big", huge, [] {});
    // The failure comes from spawn itself, so there is no thread to join.
    ASSERT_FALSE(thread) << "a thread with an impossible stack was started";
    EXPECT_EQ(thread.error().kind, ErrorKind::WouldBlock) << thread.error().debug();
}

// The file that was located is the one that starts. A search for a bare name would look in
// the starting program's own directory before the current one, and ours holds another
// program of that name.
TEST(Win32Processes, TheGivenFileStartsNotWhatASearchWouldFind) {
    SKIP_UNLESS_WINDOWS();
    test::TempDir dir;
    const fs::path name = test::fake_tool_exe().filename();
    // The echo program is copied under the other tool's file name, so the output tells which of
    // the two ran: the echo writes its argument followed by a NUL.
    fs::copy_file(path_from_utf8(INTAKE_ECHO_ARGS_EXE), dir.path() / name);
    const fs::path previous = fs::current_path();
    // The current directory belongs to the whole process, so it is put back on the exception path
    // as well. It must also be left before the TempDir goes, as Windows does not remove a
    // directory that is some process's current one.
    fs::current_path(dir.path());
    test::RunResult run;
    try {
        run = test::run_program(name, {"marker"});
    } catch (...) {
        fs::current_path(previous);
        throw;
    }
    fs::current_path(previous);
    EXPECT_EQ(run.out, std::string("marker\0", 7)) << run.err;
}

TEST(ProgramSearch, BareNamesAreSearchedPathsAreKept) {
    const fs::path echo = path_from_utf8(INTAKE_ECHO_ARGS_EXE);
    // A path with a directory part comes back unchanged, without a search.
    EXPECT_EQ(find_program(echo), echo);
    EXPECT_FALSE(find_program(path_from_utf8("no-such-program-of-intake")));
    EXPECT_FALSE(find_program(fs::path()));
    // Every system has its shell on the search path.
    const auto shell = find_program(path_from_utf8(running_on_windows() ? "cmd" : "sh"));
    ASSERT_TRUE(shell);
    EXPECT_TRUE(fs::is_regular_file(*shell)) << utf8_of(*shell);
    // Only the stem is compared, because the file found on Windows carries an extension.
    EXPECT_EQ(shell->stem(), running_on_windows() ? "cmd" : "sh");
}

// NTFS holds names that are not valid UTF-16; showing one must not throw.
TEST(Win32Paths, LoneSurrogateIsShownLossilyAndNeverPassedOn) {
    SKIP_UNLESS_WINDOWS();
    // The literal is split after the surrogate because a hexadecimal escape takes every hex digit
    // that follows, and the "b" of the file name is one.
    const fs::path odd(
        std::wstring(L"C:\\a\xD800"
                     L"b.exe"));
    EXPECT_EQ(utf8_of(odd),
              "C:\\a\xEF\xBF\xBD"
              "b.exe");
    // The exact form gives nothing where the lossy one puts U+FFFD, so a changed name cannot be
    // mistaken for the real one. For valid names the two agree, as below.
    EXPECT_FALSE(exact_utf8_of(odd));
    const fs::path fine = path_from_utf8("C:\\caf\xC3\xA9");
    EXPECT_EQ(exact_utf8_of(fine), "C:\\caf\xC3\xA9");
    EXPECT_EQ(utf8_of(fine), "C:\\caf\xC3\xA9");
}

}  // namespace
}  // namespace intake::platform
