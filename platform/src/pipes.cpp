// The parts of the pipe ends that are the same on every system; reading and writing are the
// backends'.

#include "platform/pipe_chunk.hpp"
#include "platform/process.hpp"

namespace intake::platform {

Result<void> PipeReader::read_to_end(text::ByteBuffer& out) {
    for (;;) {
        auto n = read(out.spare(pipe_read_chunk));
        if (!n) {
            return n.error();
        }
        if (*n == 0) {
            return {};
        }
        out.commit(*n);
    }
}

}  // namespace intake::platform
