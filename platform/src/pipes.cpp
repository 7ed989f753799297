// The parts of the pipe ends that are the same on every system; reading and writing are the
// backends'.

#include <memory>

#include "platform/pipe_chunk.hpp"
#include "platform/process.hpp"

namespace intake::platform {

Result<void> PipeReader::read_to_end(text::ByteBuffer& out) {
    // Left uninitialised: filling 64 KiB with zeros cost a short tool run more than its reads.
    // A scratch chunk, not the output's buffer itself: a read into fresh pages would take
    // their page faults while the child waits to write.
    const auto buffer = std::make_unique_for_overwrite<std::byte[]>(pipe_read_chunk);
    for (;;) {
        auto n = read(std::span<std::byte>(buffer.get(), pipe_read_chunk));
        if (!n) {
            return Unexpected(n.error());
        }
        if (*n == 0) {
            return {};
        }
        out.append(std::string_view(reinterpret_cast<const char*>(buffer.get()), *n));
    }
}

}  // namespace intake::platform
