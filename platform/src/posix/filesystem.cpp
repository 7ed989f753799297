#include "platform/filesystem.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "platform/environment.hpp"
#include "posix/tree_removal.hpp"
#include "posix/write_all.hpp"

namespace intake::platform {

namespace {

Error path_error(const std::filesystem::path& path) {
    return last_os_error().with_path(path);
}

}  // namespace

Result<std::filesystem::path> temp_base_directory() {
    if (auto value = env_lookup("TMPDIR"); value && !value->native.empty()) {
        return value->native;
    }
    return std::filesystem::path("/tmp");
}

Result<std::filesystem::path> current_directory() {
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            return std::filesystem::path(std::string(buffer.data()));
        }
        if (errno != ERANGE) {
            return Unexpected(last_os_error());
        }
        buffer.resize(buffer.size() * 2);
    }
}

Result<void> create_directory_exclusive(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0700) != 0) {
        return Unexpected(path_error(path));
    }
    return {};
}

namespace {

// A part that exists as a directory ends the climb, also where it may not be written to (a
// root, a mount point).
bool is_existing_directory(const std::filesystem::path& path, int code) {
    struct stat info {};
    return (code == EEXIST || code == EACCES || code == EPERM || code == EROFS) &&
           ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

Result<void> create_directories(const std::filesystem::path& path) {
    if (path.empty()) {
        return Unexpected(os_error(ENOENT).with_path(path));
    }
    // Most calls make one directory under one that exists: try the whole path first and
    // climb only as far as parts are missing. Each missing directory is made with mode 0700,
    // never the default's wider mode.
    const std::filesystem::path target = path.has_filename() ? path : path.parent_path();
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path at = target;;) {
        if (::mkdir(at.c_str(), 0700) == 0) {
            break;
        }
        const int code = errno;
        if (is_existing_directory(at, code)) {
            break;
        }
        // A part that is no directory is found and reported on the way up, as it is met.
        std::filesystem::path parent = at.parent_path();
        if ((code != ENOENT && code != ENOTDIR) || parent.empty() || parent == at) {
            return Unexpected(os_error(code).with_path(path));
        }
        missing.push_back(std::move(at));
        at = std::move(parent);
    }
    for (auto part = missing.rbegin(); part != missing.rend(); ++part) {
        if (::mkdir(part->c_str(), 0700) == 0) {
            continue;
        }
        // Made meanwhile by someone else is as good.
        const int code = errno;
        if (!is_existing_directory(*part, code)) {
            return Unexpected(os_error(code).with_path(path));
        }
    }
    return {};
}

Result<void> write_file(const std::filesystem::path& path, std::span<const std::byte> bytes) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd == -1 && errno == EINTR);
    if (fd == -1) {
        return Unexpected(path_error(path));
    }
    if (auto written = posix::write_all(fd, bytes); !written) {
        ::close(fd);
        return Unexpected(written.error().with_path(path));
    }
    // A delayed write failure (a full disk over NFS, for one) is only reported here.
    if (::close(fd) != 0 && errno != EINTR) {
        return Unexpected(path_error(path));
    }
    return {};
}

Result<void> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return Unexpected(last_os_error().with_path(to));
    }
    return {};
}

Result<void> remove_tree(const std::filesystem::path& path) {
    return posix::remove_tree(path, posix::MountCheck::no_crossing);
}

Result<std::filesystem::path> current_executable() {
    std::vector<char> buffer(1024);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return Unexpected(last_os_error().with_path("/proc/self/exe"));
        }
        if (static_cast<std::size_t>(n) < buffer.size()) {
            return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(n)));
        }
        buffer.resize(buffer.size() * 2);
    }
}

Result<void> os_random_bytes(std::span<std::byte> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::getrandom(buffer.data() + done, buffer.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Unexpected(last_os_error());
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace intake::platform
