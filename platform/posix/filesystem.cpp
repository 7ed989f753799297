#include "platform/filesystem.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "platform/environment.hpp"
#include "platform/posix/write_all.hpp"

namespace intake::platform {

namespace {

Error path_error(const std::filesystem::path& path) {
    return last_os_error().with_path(path);
}

// Keeps the first failure of a best-effort walk.
struct FirstError {
    std::optional<Error> error;
    void note(Error e) {
        if (!error) {
            error = std::move(e);
        }
    }
};

int open_directory_at(int parent, const char* name) {
    int fd;
    do {
        fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd == -1 && errno == EINTR);
    return fd;
}

void remove_entry_at(int parent, const std::string& name, const std::filesystem::path& path,
                     FirstError& first);

// Removes everything inside the open directory `dir`; consumes the descriptor.
void remove_contents(int dir, const std::filesystem::path& path, FirstError& first) {
    struct stat info {};
    if (::fstat(dir, &info) == 0 && (info.st_mode & S_IRWXU) != S_IRWXU) {
        // Entries of a directory without write permission cannot be unlinked.
        if (::fchmod(dir, info.st_mode | S_IRWXU) != 0) {
            first.note(path_error(path));
        }
    }
    DIR* stream = ::fdopendir(dir);
    if (stream == nullptr) {
        first.note(path_error(path));
        ::close(dir);
        return;
    }
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (entry == nullptr) {
            if (errno != 0) {
                first.note(path_error(path));
            }
            break;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    // Entries are collected first: unlinking while reading may make readdir skip some.
    const int fd = ::dirfd(stream);
    for (const auto& name : names) {
        remove_entry_at(fd, name, path / name, first);
    }
    ::closedir(stream);
}

void remove_entry_at(int parent, const std::string& name, const std::filesystem::path& path,
                     FirstError& first) {
    struct stat info {};
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            first.note(path_error(path));
        }
        return;
    }
    if (!S_ISDIR(info.st_mode)) {
        // A symbolic link is unlinked here, whatever it points to.
        if (::unlinkat(parent, name.c_str(), 0) != 0 && errno != ENOENT) {
            first.note(path_error(path));
        }
        return;
    }
    int dir = open_directory_at(parent, name.c_str());
    if (dir == -1 && errno == EACCES) {
        // A directory we may not read: the lstat above said it is a real directory, and
        // O_NOFOLLOW on the retry refuses it should it have been swapped for a link.
        if (::fchmodat(parent, name.c_str(), (info.st_mode & 07777) | S_IRWXU, 0) == 0) {
            dir = open_directory_at(parent, name.c_str());
        }
    }
    if (dir == -1) {
        if (errno != ENOENT) {
            first.note(path_error(path));
        }
    } else {
        remove_contents(dir, path, first);
    }
    if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        first.note(path_error(path));
    }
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
            return last_os_error();
        }
        buffer.resize(buffer.size() * 2);
    }
}

Result<void> create_directory_exclusive(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0700) != 0) {
        return path_error(path);
    }
    return {};
}

Result<void> create_directories(const std::filesystem::path& path) {
    if (path.empty()) {
        return os_error(ENOENT).with_path(path);
    }
    // Each missing directory is made with mode 0700, never the default's wider mode.
    std::filesystem::path made;
    for (const auto& part : path) {
        made /= part;
        if (::mkdir(made.c_str(), 0700) == 0) {
            continue;
        }
        const int code = errno;
        struct stat info {};
        if (code == EEXIST && ::stat(made.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            continue;
        }
        // A part that exists but may not be written to (a root, a mount point) still leads on.
        if ((code == EACCES || code == EPERM || code == EROFS) &&
            ::stat(made.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            continue;
        }
        return os_error(code).with_path(path);
    }
    return {};
}

Result<void> write_file(const std::filesystem::path& path, std::span<const std::byte> bytes) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd == -1 && errno == EINTR);
    if (fd == -1) {
        return path_error(path);
    }
    if (auto written = posix::write_all(fd, bytes); !written) {
        ::close(fd);
        return written.error().with_path(path);
    }
    // A delayed write failure (a full disk over NFS, for one) is only reported here.
    if (::close(fd) != 0 && errno != EINTR) {
        return path_error(path);
    }
    return {};
}

Result<void> remove_tree(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return path_error(path);
    }
    FirstError first;
    remove_entry_at(AT_FDCWD, path.string(), path, first);
    if (first.error) {
        return std::move(*first.error);
    }
    return {};
}

Result<std::filesystem::path> current_executable() {
    std::vector<char> buffer(1024);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return last_os_error().with_path("/proc/self/exe");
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
            return last_os_error();
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace intake::platform
