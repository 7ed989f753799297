#include "posix/tree_removal.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "posix/owned_fd.hpp"

namespace intake::platform::posix {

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
using DirectoryFd = OwnedFd;

// A directory opened, or the errno of the failed open: kept apart from errno, which closing
// a descriptor on the way back may change.
struct Opened {
    DirectoryFd fd;
    int error = 0;
};

template <class Open>
int retry_open(Open open) {
    int fd;
    do {
        fd = open();
    } while (fd == -1 && errno == EINTR);
    return fd;
}

std::optional<std::uint64_t> statx_mount_id([[maybe_unused]] int fd) {
#ifdef STATX_MNT_ID
    struct statx info {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &info) == 0 &&
        (info.stx_mask & STATX_MNT_ID) != 0) {
        return info.stx_mnt_id;
    }
#endif
    return std::nullopt;
}

std::optional<std::uint64_t> handle_mount_id(int fd) {
    alignas(file_handle) std::byte storage[sizeof(file_handle) + MAX_HANDLE_SZ];
    auto* handle = reinterpret_cast<file_handle*>(storage);
    handle->handle_bytes = MAX_HANDLE_SZ;
    int mount_id = 0;
    if (::name_to_handle_at(fd, "", handle, &mount_id, AT_EMPTY_PATH) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(mount_id);
}

bool same_directory(int fd, const struct stat& expected) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && info.st_dev == expected.st_dev &&
           info.st_ino == expected.st_ino;
}

Error mount_left(const std::filesystem::path& path) {
    return Error::custom(ErrorKind::Other, "another mount lies here and is left in place")
        .with_path(path);
}

// An entry of a directory as its listing gives it: the name, and the type the listing
// reports (DT_UNKNOWN where the file system does not tell).
struct Entry {
    std::string name;
    unsigned char type = DT_UNKNOWN;
};

// One directory on the way down from the tree's top: its name in its parent, its identity,
// the entries still to remove, and, while the walk is below it and it lies near the top, its
// own descriptor.
struct Level {
    std::string name;
    struct stat identity {};
    std::vector<Entry> pending;
    DirectoryFd held;
};

// How many directories from the top keep their descriptor while the walk is below them, so
// that the way back up to them needs no system call; deeper ones are found again through
// "..". Homes are a few levels deep; the bound keeps the descriptors fixed whatever the depth.
constexpr std::size_t held_levels = 16;

// The buffer a directory is listed through, in as few calls as its entries allow.
constexpr std::size_t listing_buffer_size = 16 * 1024;

// The walk holds the descriptor of the directory that holds the top, that of the current
// directory and those of the few directories nearest the top on the way to it, whatever the
// depth: it goes down by name and up to a held directory by its descriptor, or, further down,
// through "..", checked against the identity noted on the way down; so a tree of any depth
// is removed within a fixed number of descriptors and without recursion. Every directory it enters
// lies on the mount of the one holding the top: a directory another mount covers, a bind mount of
// the same file system included, is neither entered nor removed, so that nothing it shows is
// reached.
class TreeRemoval {
public:
    TreeRemoval(const std::filesystem::path& top, MountCheck strongest)
        : top_(top), check_(strongest) {}

    // `base` holds the top, whose name in it is `name`.
    void run(DirectoryFd base, std::string name) {
        base_ = std::move(base);
        // openat2 tells a mount by itself; what the weaker checks compare with is learnt
        // when one of them is in use.
        if (check_ != MountCheck::no_crossing) {
            learn_mount();
        }
        Opened top = open_subdirectory(base_.get(), name.c_str());
        struct stat identity {};
        if (!top.fd) {
            if (top.error == EXDEV) {
                first_.note(mount_left(top_));
                return;
            }
            if (top.error != ENOENT) {
                first_.note(os_error(top.error).with_path(top_));
            }
        } else if (::fstat(top.fd.get(), &identity) != 0) {
            first_.note(path_error(top_));
        } else {
            current_ = std::move(top.fd);
            enter(Level{name, identity, {}, {}});
            walk();
            current_.reset();
        }
        if (::unlinkat(base_.get(), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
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

    // Notes what tells the mount of the directory that holds the top, as far as the checks
    // allowed need it.
    void learn_mount() {
        struct stat info {};
        if (::fstat(base_.get(), &info) == 0) {
            base_device_ = info.st_dev;
        }
        if (check_ <= MountCheck::statx_mount_id) {
            base_mount_ = statx_mount_id(base_.get());
            mount_by_statx_ = base_mount_.has_value();
        }
        if (!base_mount_ && check_ <= MountCheck::handle_mount_id) {
            base_mount_ = handle_mount_id(base_.get());
        }
    }

    bool on_tree_mount(int fd) const {
        struct stat info {};
        if (!base_device_ || ::fstat(fd, &info) != 0 || info.st_dev != *base_device_) {
            return false;
        }
        if (!base_mount_) {
            return true;
        }
        return (mount_by_statx_ ? statx_mount_id(fd) : handle_mount_id(fd)) == base_mount_;
    }

    // Opens the directory `name` of `parent` with `flags`, never through a link and never onto
    // another mount than the tree's: that gives EXDEV. The check is made on what was opened,
    // so that a mount or link that takes the name meanwhile is never reached.
    Opened open_within(int parent, const char* name, int flags) {
        flags |= O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        if (check_ == MountCheck::no_crossing) {
            open_how how{};
            how.flags = static_cast<std::uint64_t>(flags);
            how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
            const int fd = retry_open([&] {
                return static_cast<int>(::syscall(SYS_openat2, parent, name, &how, sizeof how));
            });
            if (fd != -1) {
                return {DirectoryFd(fd), 0};
            }
            if (errno != ENOSYS && errno != EPERM) {
                return {{}, errno};
            }
            // An older kernel, or a filter that forbids the call: the next check from now on.
            check_ = MountCheck::statx_mount_id;
            learn_mount();
        }
        DirectoryFd fd(retry_open([&] { return ::openat(parent, name, flags); }));
        if (!fd) {
            return {{}, errno};
        }
        if (!on_tree_mount(fd.get())) {
            return {{}, EXDEV};
        }
        return {std::move(fd), 0};
    }

    // Opens the directory `name` of `parent` for reading, making it readable first when it
    // is not.
    Opened open_subdirectory(int parent, const char* name) {
        Opened opened = open_within(parent, name, O_RDONLY);
        if (opened.fd || opened.error != EACCES) {
            return opened;
        }
        // Its mode is changed through a descriptor of the very directory, never by a name
        // that a link or a mount may have taken meanwhile.
        Opened located = open_within(parent, name, O_PATH);
        if (!located.fd) {
            return located;
        }
        struct stat info {};
        if (::fstat(located.fd.get(), &info) != 0) {
            return {{}, errno};
        }
        const std::string via = "/proc/self/fd/" + std::to_string(located.fd.get());
        if (::chmod(via.c_str(), (info.st_mode & 07777) | S_IRWXU) != 0) {
            return {{}, EACCES};
        }
        DirectoryFd fd(retry_open(
            [&] { return ::openat(located.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
        if (!fd) {
            return {{}, errno};
        }
        return {std::move(fd), 0};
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
        // Entries are collected first: unlinking while reading may make the listing skip
        // some. They are read through the directory's own descriptor, which nothing else
        // reads: no second descriptor and no stream to set up for each directory.
        if (!listing_) {
            listing_ = std::make_unique_for_overwrite<std::byte[]>(listing_buffer_size);
        }
        std::vector<Entry>& pending = levels_.back().pending;
        for (;;) {
            const long got =
                ::syscall(SYS_getdents64, current_.get(), listing_.get(), listing_buffer_size);
            if (got == -1 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                if (got == -1) {
                    first_.note(path_error(path_of()));
                }
                break;
            }
            // Records of the kernel's layout, which the C library's dirent64 shares.
            for (auto at = static_cast<std::size_t>(0); at < static_cast<std::size_t>(got);) {
                const std::byte* record = listing_.get() + at;
                unsigned short length = 0;
                unsigned char type = DT_UNKNOWN;
                std::memcpy(&length, record + offsetof(dirent64, d_reclen), sizeof length);
                std::memcpy(&type, record + offsetof(dirent64, d_type), sizeof type);
                const std::string_view name(
                    reinterpret_cast<const char*>(record + offsetof(dirent64, d_name)));
                if (length == 0) {
                    break;
                }
                at += length;
                if (name != "." && name != "..") {
                    pending.push_back({std::string(name), type});
                }
            }
        }
    }

    void walk() {
        while (!levels_.empty()) {
            Level& level = levels_.back();
            if (!level.pending.empty()) {
                Entry entry = std::move(level.pending.back());
                level.pending.pop_back();
                remove_or_enter(entry);
                continue;
            }
            if (levels_.size() == 1) {
                return;
            }
            const std::string name = level.name;
            if (!go_up()) {
                return;
            }
            remove_directory(name);
        }
    }

    void unlink_entry(const std::string& name) {
        // A symbolic link is unlinked here, whatever it points to.
        if (::unlinkat(current_.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
            first_.note(path_error(path_of(name)));
        }
    }

    void remove_directory(const std::string& name) {
        if (::unlinkat(current_.get(), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
            first_.note(path_error(path_of(name)));
        }
    }

    void remove_or_enter(const Entry& entry) {
        const std::string& name = entry.name;
        struct stat info {};
        if (entry.type == DT_UNKNOWN) {
            if (::fstatat(current_.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) {
                    first_.note(path_error(path_of(name)));
                }
                return;
            }
            if (!S_ISDIR(info.st_mode)) {
                unlink_entry(name);
                return;
            }
        } else if (entry.type != DT_DIR) {
            // No directory when listed. The unlink never follows a link; a directory that
            // has taken the name since is refused with EISDIR and entered as one.
            if (::unlinkat(current_.get(), name.c_str(), 0) == 0 || errno == ENOENT) {
                return;
            }
            if (errno != EISDIR) {
                first_.note(path_error(path_of(name)));
                return;
            }
        }
        Opened child = open_subdirectory(current_.get(), name.c_str());
        if (!child.fd) {
            switch (child.error) {
                case EXDEV:
                    first_.note(mount_left(path_of(name)));
                    return;
                case ENOENT:
                    return;
                case ENOTDIR:
                case ELOOP:
                    // No directory any more: a link or a file took its name since the listing.
                    unlink_entry(name);
                    return;
                default:
                    // An empty directory that cannot be opened can still go.
                    first_.note(os_error(child.error).with_path(path_of(name)));
                    remove_directory(name);
                    return;
            }
        }
        // The identity of what was opened, which a swap since the listing may have changed.
        if (::fstat(child.fd.get(), &info) != 0) {
            first_.note(path_error(path_of(name)));
            return;
        }
        // A directory near the top keeps its descriptor for the way back; deeper ones close
        // it and are found again through "..".
        if (levels_.size() <= held_levels) {
            levels_.back().held = std::move(current_);
        }
        current_ = std::move(child.fd);
        enter(Level{name, info, {}, {}});
    }

    // Makes the parent of the current directory current and forgets the current level.
    // False when the way back is lost, which ends the walk.
    bool go_up() {
        Level& above = levels_[levels_.size() - 2];
        if (above.held) {
            // The very directory the walk came down from, wherever it is now.
            current_ = std::move(above.held);
            levels_.pop_back();
            return true;
        }
        const struct stat& parent = above.identity;
        DirectoryFd up(retry_open(
            [&] { return ::openat(current_.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
        if (!up || !same_directory(up.get(), parent)) {
            // Something moved the directory meanwhile: find the parent again from the top,
            // by name and never through a link or onto another mount.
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

    DirectoryFd reopen_parent() {
        Opened at = open_within(base_.get(), levels_.front().name.c_str(), O_RDONLY);
        if (!at.fd || !same_directory(at.fd.get(), levels_.front().identity)) {
            return {};
        }
        for (std::size_t i = 1; i + 1 < levels_.size(); ++i) {
            Opened next = open_within(at.fd.get(), levels_[i].name.c_str(), O_RDONLY);
            if (!next.fd || !same_directory(next.fd.get(), levels_[i].identity)) {
                return {};
            }
            at.fd = std::move(next.fd);
        }
        return std::move(at.fd);
    }

    std::filesystem::path top_;
    MountCheck check_;
    DirectoryFd base_;
    std::optional<dev_t> base_device_;
    std::optional<std::uint64_t> base_mount_;
    bool mount_by_statx_ = false;
    DirectoryFd current_;
    std::vector<Level> levels_;
    std::unique_ptr<std::byte[]> listing_;
    FirstError first_;
};

}  // namespace

Result<void> remove_tree(const std::filesystem::path& path, MountCheck strongest) {
    // A trailing separator names the same directory.
    std::filesystem::path top = path;
    while (!top.has_filename() && top.has_relative_path()) {
        top = top.parent_path();
    }
    const std::string name = top.filename().native();
    if (name.empty()) {
        return Unexpected(os_error(EINVAL).with_path(path));
    }
    // The path up to the top is taken as given, links and mounts included.
    const std::filesystem::path holder = top.parent_path();
    DirectoryFd base(retry_open([&] {
        return ::open(holder.empty() ? "." : holder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }));
    if (!base) {
        return Unexpected(path_error(path));
    }
    struct stat info {};
    if (::fstatat(base.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return Unexpected(path_error(path));
    }
    if (!S_ISDIR(info.st_mode)) {
        // A link given as the tree itself is removed, its target left alone.
        if (::unlinkat(base.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
            return Unexpected(path_error(path));
        }
        return {};
    }
    TreeRemoval removal(path, strongest);
    removal.run(std::move(base), name);
    if (auto& first = removal.outcome(); first.error) {
        return Unexpected(std::move(*first.error));
    }
    return {};
}

}  // namespace intake::platform::posix
