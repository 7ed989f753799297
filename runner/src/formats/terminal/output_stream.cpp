#include "runner/formats/terminal/output_stream.hpp"

#include <utility>

#include "platform/console.hpp"
#include "platform/file.hpp"

namespace intake::runner::formats {

IoResult StdoutStream::write(std::string_view text) {
    return platform::write_std(platform::StdStream::Output, text);
}

FileStream::FileStream(std::unique_ptr<platform::File> file) : file_(std::move(file)) {}

FileStream::~FileStream() = default;

platform::Result<std::unique_ptr<FileStream>> FileStream::create(
    const std::filesystem::path& path) {
    auto file = platform::File::create(path);
    if (!file)
        return file.error();
    auto owned = std::make_unique<platform::File>(std::move(file).value());
    return std::unique_ptr<FileStream>(new FileStream(std::move(owned)));
}

IoResult FileStream::write(std::string_view text) {
    return file_->write_all(text);
}

}  // namespace intake::runner::formats
