#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "formats/terminal/output_stream.hpp"

namespace intake::runner::formats {

// Report text on its way to a stream in writes of about a piece each: a text shorter than a
// piece reaches the stream in one write, as every report line always has; a longer one, such
// as a case's whole output, in several, so that no format builds a second copy of an output
// it reports. After a write fails nothing more is written, and finish() returns that error.
class ChunkedWriter {
public:
    static constexpr std::size_t default_piece = std::size_t{1} << 20;

    explicit ChunkedWriter(OutputStream& out, std::size_t piece = default_piece)
        : out_(out), piece_(piece) {}

    // A text of a piece or more goes out as it is, without being copied.
    void write(std::string_view text);
    // Appends to the held text through `fill(std::string&)`, which should add no more than
    // about a piece; for text made on its way out, such as escapes.
    template <typename Fill>
    void append_with(Fill&& fill) {
        if (error_)
            return;
        fill(held_);
        if (held_.size() >= piece_)
            write_held();
    }
    std::size_t piece() const { return piece_; }
    // Writes what is held.
    IoResult finish();

private:
    void write_held();
    void write_out(std::string_view text);

    OutputStream& out_;
    std::size_t piece_;
    std::string held_;
    std::optional<platform::Error> error_;
};

}  // namespace intake::runner::formats
