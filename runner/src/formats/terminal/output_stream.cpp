#include "runner/formats/terminal/output_stream.hpp"

#include "platform/console.hpp"

namespace intake::runner::formats {

IoResult StdoutStream::write(std::string_view text) {
    return platform::write_std(platform::StdStream::Output, text);
}

}  // namespace intake::runner::formats
