#pragma once

#include <filesystem>
#include <string_view>

namespace intake::test {

// A fresh directory under the system's temporary directory, removed with everything in it
// (read-only entries included, links not followed) when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace intake::test
