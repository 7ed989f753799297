#pragma once

#include <filesystem>
#include <functional>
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

// The name rule: ".tmp" and six characters of the 62-letter alphabet.
inline constexpr std::size_t home_name_attempts = 65536;
std::string random_home_name();

// Creates one directory under `base` by the name rule; used by SandboxHome::create and
// exposed so that the collision rules can be tested with a chosen creator.
platform::Result<std::filesystem::path> create_unique_directory(
    const std::filesystem::path& base,
    const std::function<platform::Result<void>(const std::filesystem::path&)>& create_dir);

}  // namespace intake::suite
