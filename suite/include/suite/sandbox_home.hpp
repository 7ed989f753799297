#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "platform/error.hpp"
#include "suite/kept_homes.hpp"

namespace intake::suite {

// A throw-away home directory for one case, created fresh in the system temporary directory
// and removed with everything in it when the case ends; unless the keep-homes setting asks
// for it to stay (for every case, or for one that ends by a failure), in which case it says
// into the case's output where it is and how to start the tool again as the case did.
//
// What the suite puts into the home goes through the home: a run that ends early removes every
// home while cases still run, and waits for the writing under way to finish first; once the
// ending has begun, nothing more is written and the write fails with the run's ending.
class SandboxHome {
public:
    static platform::Result<SandboxHome> create();

    SandboxHome(SandboxHome&& other) noexcept;
    SandboxHome& operator=(SandboxHome&&) = delete;
    SandboxHome(const SandboxHome&) = delete;
    ~SandboxHome();

    const std::filesystem::path& path() const { return path_; }

    // A file at `relative` in the home, with these bytes.
    platform::Result<void> write_file(const std::filesystem::path& relative,
                                      std::span<const std::byte> bytes) const;
    // A directory at `relative` in the home, with the directories above it.
    platform::Result<void> create_directories(const std::filesystem::path& relative) const;

    // How the case started its tool in this home.
    void record_tool_start(ToolStart start) { tool_start_ = std::move(start); }

private:
    explicit SandboxHome(std::filesystem::path path) : path_(std::move(path)) {}
    bool keep() noexcept;

    std::filesystem::path path_;
    std::optional<ToolStart> tool_start_;
    // A case that fails leaves through the destructor while its failure is in flight.
    int failures_in_flight_ = std::uncaught_exceptions();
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
