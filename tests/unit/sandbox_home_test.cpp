/*
 * Checks that temporary home directories get distinct names, exist while their owner lives and
 * disappear with it, and that failed creations are handled by kind. The first test creates real
 * directories from three threads. The others hand create_unique_directory a callback that decides
 * the outcome of each attempt, so collisions and refusals can be scripted and the attempts
 * counted.
 */
#include "suite/sandbox_home.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "platform/filesystem.hpp"

namespace intake::suite {
namespace {

// Accepts ".tmp" followed by exactly six ASCII letters or digits, ten characters in all. The
// ranges are spelled out, so the result does not depend on the locale.
bool follows_name_rule(const std::string& name) {
    if (name.size() != 10 || name.compare(0, 4, ".tmp") != 0)
        return false;
    for (char c : name.substr(4)) {
        bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum)
            return false;
    }
    return true;
}

TEST(SandboxHome, HomesFromSeveralThreadsAreDistinctAndGoAway) {
    std::vector<std::filesystem::path> paths(3);
    {
        // Sized before the threads start, so each thread fills only its own slot and no lock is
        // needed. The inner scope destroys the homes before the paths are checked for absence.
        std::vector<std::optional<SandboxHome>> homes(3);
        std::vector<std::thread> threads;
        for (int i = 0; i < 3; ++i) {
            threads.emplace_back([&, i] {
                auto home = SandboxHome::create();
                // A fatal assertion returns only from this lambda, leaving the slot empty; the
                // test body therefore checks each slot again after the join.
                ASSERT_TRUE(home) << home.error().debug();
                homes[i].emplace(std::move(home).value());
            });
        }
        for (auto& t : threads)
            t.join();
        std::set<std::filesystem::path> distinct;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(homes[i]);
            paths[i] = homes[i]->path();
            EXPECT_TRUE(paths[i].is_absolute());
            EXPECT_TRUE(follows_name_rule(paths[i].filename().string())) << paths[i];
            EXPECT_TRUE(std::filesystem::is_directory(paths[i]));
            distinct.insert(paths[i]);
            // Whatever the case left inside goes with the home.
            std::filesystem::create_directories(paths[i] / "deep" / "er");
        }
        EXPECT_EQ(distinct.size(), 3u);
    }
    for (const auto& p : paths)
        EXPECT_FALSE(std::filesystem::exists(p)) << p;
}

TEST(SandboxHome, CollisionsAreRetriedWithNewNames) {
    std::vector<std::filesystem::path> attempts;
    auto created = create_unique_directory("/base", [&](const std::filesystem::path& p) {
        attempts.push_back(p);
        // The attempt is recorded first, so sizes 1 to 4 fail and the fifth succeeds. Odd sizes
        // report AlreadyExists and even ones AddrInUse, which shows that both kinds lead to
        // another try.
        if (attempts.size() < 5) {
            return platform::Result<void>(Unexpected(
                platform::Error::custom(attempts.size() % 2 ? platform::ErrorKind::AlreadyExists
                                                            : platform::ErrorKind::AddrInUse,
                                        "taken")));
        }
        return platform::Result<void>();
    });
    ASSERT_TRUE(created);
    EXPECT_EQ(attempts.size(), 5u);
    EXPECT_EQ(*created, attempts.back());
    for (const auto& p : attempts) {
        EXPECT_EQ(p.parent_path(), "/base");
        EXPECT_TRUE(follows_name_rule(p.filename().string()));
    }
}

TEST(SandboxHome, OtherErrorsEndCreationWithThePath) {
    int calls = 0;
    auto created = create_unique_directory("/base", [&](const std::filesystem::path&) {
        ++calls;
        return platform::Result<void>(
            Unexpected(platform::Error::custom(platform::ErrorKind::PermissionDenied, "denied")));
    });
    ASSERT_FALSE(created);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(created.error().kind, platform::ErrorKind::PermissionDenied);
    // The callback's error carries no path of its own here; the attempted one is expected to be
    // added on the way out.
    ASSERT_TRUE(created.error().path);
    EXPECT_EQ(created.error().path->parent_path(), "/base");
}

TEST(SandboxHome, GivesUpAfterEveryAttemptCollided) {
    std::size_t calls = 0;
    auto created = create_unique_directory("/base", [&](const std::filesystem::path&) {
        ++calls;
        return platform::Result<void>(
            Unexpected(platform::Error::custom(platform::ErrorKind::AlreadyExists, "taken")));
    });
    ASSERT_FALSE(created);
    EXPECT_EQ(calls, 65536u);
    EXPECT_EQ(created.error().kind, platform::ErrorKind::AlreadyExists);
    EXPECT_EQ(created.error().message, "too many temporary files exist");
    EXPECT_EQ(created.error().path, std::filesystem::path("/base"));
}

}  // namespace
}  // namespace intake::suite
