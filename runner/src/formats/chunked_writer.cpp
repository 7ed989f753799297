/*
 * Gathers short report texts into larger writes, keeps them in order and remembers the first write
 * error for finish().
 */
#include "formats/chunked_writer.hpp"

namespace intake::runner::formats {

void ChunkedWriter::write(std::string_view text) {
    if (error_)
        return;
    // With a piece of 10 and 6 bytes held, 3 more are added, but 4 more send out the 6 and are
    // then held alone.
    if (held_.size() + text.size() < piece_) {
        held_.append(text);
        return;
    }
    write_held();
    if (text.size() >= piece_)
        write_out(text);
    else if (!error_)
        held_.append(text);
}

void ChunkedWriter::write_held() {
    if (!held_.empty())
        write_out(held_);
    held_.clear();
}

void ChunkedWriter::write_out(std::string_view text) {
    if (error_)
        return;
    if (auto written = out_.write(text); !written)
        error_ = written.error();
}

IoResult ChunkedWriter::finish() {
    write_held();
    if (error_)
        return Unexpected(*error_);
    return {};
}

}  // namespace intake::runner::formats
