/*
 * Creates files for writing and writes byte spans through the descriptor that a File holds.
 */
#include "platform/file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "posix/write_all.hpp"

namespace intake::platform {

Result<File> File::create(const std::filesystem::path& path) {
    int fd;
    do {
        // An existing file is emptied here; for a new one the umask narrows mode 0666.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return Unexpected(last_os_error().with_path(path));
    }
    return File(fd);
}

Result<void> File::write_all(std::span<const std::byte> bytes) {
    return posix::write_all(static_cast<int>(handle_.get()), bytes);
}

}  // namespace intake::platform
