#include "platform/filesystem.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/environment.hpp"
#include "posix/owned_fd.hpp"
#include "posix/write_all.hpp"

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

// The one owner of a directory descriptor of the walk.
using DirectoryFd = posix::OwnedFd;

int open_directory_at(int parent, const char* name) {
    int fd;
    do {
        fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd == -1 && errno == EINTR);
    return fd;
}

// Opens the real directory `name` (never a link), making it readable first when it is not.
DirectoryFd open_subdirectory(int parent, const char* name, mode_t mode) {
    int fd = open_directory_at(parent, name);
    if (fd == -1 && errno == EACCES) {
        // The lstat before said it is a real directory, and O_NOFOLLOW on the retry refuses
        // it should it have been swapped for a link meanwhile.
        if (::fchmodat(parent, name, (mode & 07777) | S_IRWXU, 0) == 0) {
            fd = open_directory_at(parent, name);
        }
    }
    return DirectoryFd(fd);
}

bool same_directory(int fd, const struct stat& expected) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && info.st_dev == expected.st_dev &&
           info.st_ino == expected.st_ino;
}

// One directory on the way down from the tree's top: its name in its parent, its identity,
// and the entries still to remove.
struct Level {
    std::string name;
    struct stat identity {};
    std::vector<std::string> pending;
};

// The walk holds one descriptor, the current directory's, whatever the depth: it goes down
// by name and up through "..", checked against the identity noted on the way down, so a
// tree of any depth is removed within a fixed number of descriptors and without recursion.
class TreeRemoval {
public:
    explicit TreeRemoval(const std::filesystem::path& top) : top_(top) {}

    void run(const struct stat& top_info) {
        DirectoryFd top = open_subdirectory(AT_FDCWD, top_.c_str(), top_info.st_mode);
        struct stat identity {};
        if (!top || ::fstat(top.get(), &identity) != 0) {
            if (errno != ENOENT) {
                first_.note(path_error(top_));
            }
        } else {
            current_ = std::move(top);
            enter(Level{{}, identity, {}});
            walk();
            current_.reset();
        }
        if (::rmdir(top_.c_str()) != 0 && errno != ENOENT) {
            first_.note(path_error(top_));
        }
    }

    FirstError& outcome() { return first_; }

private:
    // The path of the current directory, or of `name` inside it; only built for a report.
    std::filesystem::path path_of(const std::string& name = {}) const {
        std::filesystem::path path = top_;
        for (std::size_t i = 1; i < levels_.size(); ++i) {
            path /= levels_[i].name;
        }
        return name.empty() ? path : path / name;
    }

    // Makes the current directory's entries removable and notes them as pending.
    void enter(Level level) {
        if ((level.identity.st_mode & S_IRWXU) != S_IRWXU) {
            // Entries of a directory without write permission cannot be unlinked.
            if (::fchmod(current_.get(), level.identity.st_mode | S_IRWXU) != 0) {
                first_.note(path_error(path_of(level.name)));
            }
        }
        levels_.push_back(std::move(level));
        // Entries are collected first: unlinking while reading may make readdir skip some.
        const int copy = ::fcntl(current_.get(), F_DUPFD_CLOEXEC, 0);
        DIR* stream = copy == -1 ? nullptr : ::fdopendir(copy);
        if (stream == nullptr) {
            first_.note(path_error(path_of()));
            if (copy != -1) {
                ::close(copy);
            }
            return;
        }
        std::vector<std::string>& pending = levels_.back().pending;
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(stream);
            if (entry == nullptr) {
                if (errno != 0) {
                    first_.note(path_error(path_of()));
                }
                break;
            }
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") {
                pending.emplace_back(name);
            }
        }
        ::closedir(stream);
    }

    void walk() {
        while (!levels_.empty()) {
            Level& level = levels_.back();
            if (!level.pending.empty()) {
                std::string name = std::move(level.pending.back());
                level.pending.pop_back();
                remove_or_enter(name);
                continue;
            }
            if (levels_.size() == 1) {
                return;
            }
            const std::string name = level.name;
            if (!go_up()) {
                return;
            }
            if (::unlinkat(current_.get(), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
                first_.note(path_error(path_of(name)));
            }
        }
    }

    void remove_or_enter(const std::string& name) {
        struct stat info {};
        if (::fstatat(current_.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                first_.note(path_error(path_of(name)));
            }
            return;
        }
        if (!S_ISDIR(info.st_mode)) {
            // A symbolic link is unlinked here, whatever it points to.
            if (::unlinkat(current_.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
                first_.note(path_error(path_of(name)));
            }
            return;
        }
        DirectoryFd child = open_subdirectory(current_.get(), name.c_str(), info.st_mode);
        if (!child) {
            if (errno != ENOENT) {
                first_.note(path_error(path_of(name)));
            }
            if (::unlinkat(current_.get(), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
                first_.note(path_error(path_of(name)));
            }
            return;
        }
        // The identity of what was opened, which a swap after the lstat may have changed.
        if (::fstat(child.get(), &info) != 0) {
            first_.note(path_error(path_of(name)));
            return;
        }
        current_ = std::move(child);
        enter(Level{name, info, {}});
    }

    // Makes the parent of the current directory current and forgets the current level.
    // False when the way back is lost, which ends the walk.
    bool go_up() {
        const struct stat& parent = levels_[levels_.size() - 2].identity;
        DirectoryFd up(open_directory_at(current_.get(), ".."));
        if (!up || !same_directory(up.get(), parent)) {
            // Something moved the directory meanwhile: find the parent again from the top,
            // by name and never through a link.
            up = reopen_parent();
            if (!up) {
                first_.note(
                    Error::custom(ErrorKind::Other, "a directory moved while its tree was removed")
                        .with_path(path_of()));
                return false;
            }
        }
        current_ = std::move(up);
        levels_.pop_back();
        return true;
    }

    DirectoryFd reopen_parent() const {
        DirectoryFd at(open_directory_at(AT_FDCWD, top_.c_str()));
        if (!at || !same_directory(at.get(), levels_.front().identity)) {
            return {};
        }
        for (std::size_t i = 1; i + 1 < levels_.size(); ++i) {
            DirectoryFd next(open_directory_at(at.get(), levels_[i].name.c_str()));
            if (!next || !same_directory(next.get(), levels_[i].identity)) {
                return {};
            }
            at = std::move(next);
        }
        return at;
    }

    std::filesystem::path top_;
    DirectoryFd current_;
    std::vector<Level> levels_;
    FirstError first_;
};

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
        return os_error(ENOENT).with_path(path);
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
            return os_error(code).with_path(path);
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
            return os_error(code).with_path(path);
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

Result<void> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return last_os_error().with_path(to);
    }
    return {};
}

Result<void> remove_tree(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return path_error(path);
    }
    if (!S_ISDIR(info.st_mode)) {
        // A link given as the tree itself is removed, its target left alone.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            return path_error(path);
        }
        return {};
    }
    TreeRemoval removal(path);
    removal.run(info);
    if (auto& first = removal.outcome(); first.error) {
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
