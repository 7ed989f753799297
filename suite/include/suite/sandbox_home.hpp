#pragma once

#include <filesystem>
#include <functional>
#include <shared_mutex>
#include <string>

#include "platform/error.hpp"

namespace intake::suite {

// A throw-away home directory for one case, created fresh in the system temporary directory
// and removed with everything in it when the case ends.
class SandboxHome {
public:
    static platform::Result<SandboxHome> create();

    SandboxHome(SandboxHome&& other) noexcept;
    SandboxHome& operator=(SandboxHome&&) = delete;
    SandboxHome(const SandboxHome&) = delete;
    ~SandboxHome();

    const std::filesystem::path& path() const { return path_; }

private:
    explicit SandboxHome(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

// Held while the suite writes into a home. The run's ending waits for the writing to finish
// before it removes the homes, and once the run is ending no writing can begin.
class HomeWriting {
public:
    explicit HomeWriting(std::shared_lock<std::shared_mutex> lock) : lock_(std::move(lock)) {}

private:
    std::shared_lock<std::shared_mutex> lock_;
};
platform::Result<HomeWriting> begin_home_writing();

// The name rule: ".tmp" and six characters of the 62-letter alphabet.
inline constexpr std::size_t home_name_attempts = 65536;
std::string random_home_name();

// Creates one directory under `base` by the name rule; used by SandboxHome::create and
// exposed so that the collision rules can be tested with a chosen creator.
platform::Result<std::filesystem::path> create_unique_directory(
    const std::filesystem::path& base,
    const std::function<platform::Result<void>(const std::filesystem::path&)>& create_dir);

}  // namespace intake::suite
