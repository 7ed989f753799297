/*
 * Carries report text to standard output or to a file, each write going straight to the platform
 * layer. WholeFileStream normally writes to a temporary neighbour of its target; complete() moves
 * that into place, and the destructor deletes it if complete() was not called.
 */
#include "formats/terminal/output_stream.hpp"

#include <array>
#include <cstddef>
#include <system_error>
#include <utility>

#include "platform/console.hpp"
#include "platform/file.hpp"
#include "platform/filesystem.hpp"
#include "platform/path_text.hpp"

namespace intake::runner::formats {

IoResult StdoutStream::write(std::string_view text) {
    return platform::write_std(platform::StdStream::Output, text);
}

FileStream::FileStream(std::unique_ptr<platform::File> file) : file_(std::move(file)) {}

// Defined here because the header only declares File, and deleting one needs its full type.
FileStream::~FileStream() = default;

platform::Result<std::unique_ptr<FileStream>> FileStream::create(
    const std::filesystem::path& path) {
    auto file = platform::File::create(path);
    if (!file)
        return Unexpected(file.error());
    auto owned = std::make_unique<platform::File>(std::move(file).value());
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<FileStream>(new FileStream(std::move(owned)));
}

IoResult FileStream::write(std::string_view text) {
    return file_->write_all(text);
}

namespace {

// The name the file has while it is written: the target's, with a random ending, in the
// target's folder (a rename does not cross folders).
std::filesystem::path beside(const std::filesystem::path& target) {
    std::array<std::byte, 4> random{};
    (void)platform::os_random_bytes(random);
    // Each byte gives two digits, high half first: 0x3f becomes "3f", and four bytes turn
    // report.xml into a name like report.xml.incomplete-3f0a91c4.
    constexpr char digits[] = "0123456789abcdef";
    std::string ending = ".incomplete-";
    for (std::byte b : random) {
        ending += digits[std::to_integer<unsigned>(b) >> 4];
        ending += digits[std::to_integer<unsigned>(b) & 15];
    }
    std::filesystem::path name = target.filename();
    name += platform::path_from_utf8(ending);
    return target.parent_path() / name;
}

platform::Result<std::unique_ptr<platform::File>> open_file(const std::filesystem::path& path) {
    auto file = platform::File::create(path);
    if (!file)
        return Unexpected(file.error());
    return std::make_unique<platform::File>(std::move(file).value());
}

}  // namespace

WholeFileStream::WholeFileStream(std::filesystem::path target,
                                 std::optional<std::filesystem::path> beside,
                                 std::unique_ptr<platform::File> file)
    : target_(std::move(target)), beside_(std::move(beside)), file_(std::move(file)) {}

platform::Result<std::unique_ptr<WholeFileStream>> WholeFileStream::create(
    const std::filesystem::path& path) {
    std::error_code ec;
    // symlink_status does not follow a link, so a link is seen as one and written through in
    // place; replacing it would lose the link.
    const auto type = std::filesystem::symlink_status(path, ec).type();
    if (type == std::filesystem::file_type::not_found ||
        type == std::filesystem::file_type::regular) {
        std::filesystem::path written = beside(path);
        if (auto file = open_file(written)) {
            // The old file goes only once the new one is open, so a neighbour that cannot be
            // created does not cost the old report.
            if (type == std::filesystem::file_type::regular)
                std::filesystem::remove(path, ec);
            return std::unique_ptr<WholeFileStream>(
                new WholeFileStream(path, std::move(written), std::move(file).value()));
        }
    }
    // Written in place there is no second name, so complete() and the destructor have nothing to
    // move or remove.
    auto file = open_file(path);
    if (!file)
        return Unexpected(file.error());
    return std::unique_ptr<WholeFileStream>(
        new WholeFileStream(path, std::nullopt, std::move(file).value()));
}

// beside_ is set only while an unfinished neighbour exists. The file is closed first because some
// systems refuse to remove an open one.
WholeFileStream::~WholeFileStream() {
    if (beside_) {
        file_->close();
        std::error_code ignored;
        std::filesystem::remove(*beside_, ignored);
    }
}

IoResult WholeFileStream::write(std::string_view text) {
    return file_->write_all(text);
}

// Ends the writing: the file is closed before the rename, so no write may follow. A second call
// finds beside_ empty and does nothing.
IoResult WholeFileStream::complete() {
    if (!beside_)
        return {};
    file_->close();
    std::filesystem::path written = std::move(*beside_);
    // Cleared before the rename, so the destructor leaves the file alone whichever way it ends; a
    // failed rename removes the neighbour here.
    beside_.reset();
    if (auto replaced = platform::replace_file(written, target_); !replaced) {
        std::error_code ignored;
        std::filesystem::remove(written, ignored);
        return Unexpected(replaced.error());
    }
    return {};
}

}  // namespace intake::runner::formats
