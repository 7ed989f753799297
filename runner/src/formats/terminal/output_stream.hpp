#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace intake::platform {
class File;
}

namespace intake::runner::formats {

using IoResult = platform::Result<void>;

// Where a formatter writes its report.
class OutputStream {
public:
    virtual ~OutputStream() = default;
    // Writes the whole text (one request where the stream allows it).
    virtual IoResult write(std::string_view text) = 0;
    virtual IoResult flush() = 0;
    // The text is whole: a stream that keeps it from its reader until then hands it over.
    virtual IoResult complete() { return {}; }
};

// The process's standard output, unbuffered: every write reaches the system at once.
class StdoutStream final : public OutputStream {
public:
    IoResult write(std::string_view text) override;
    IoResult flush() override { return {}; }
};

// A file, unbuffered: every write reaches the system at once.
class FileStream final : public OutputStream {
public:
    // Creates the file, or empties it when it exists.
    static platform::Result<std::unique_ptr<FileStream>> create(const std::filesystem::path& path);
    ~FileStream() override;

    IoResult write(std::string_view text) override;
    IoResult flush() override { return {}; }

private:
    explicit FileStream(std::unique_ptr<platform::File> file);
    std::unique_ptr<platform::File> file_;
};

// A file that is whole or absent at its path: written beside it, under a name of its own, and
// put in its place by complete() in one step. Until then nothing is at the path (a file there
// from before goes when the stream opens), and a stream that ends without complete() takes its
// file with it: a process that dies leaves no part of a report. A path that names no regular
// file (a device, a link), or a folder that takes no new file, is written in place instead.
class WholeFileStream final : public OutputStream {
public:
    // Errors carry the path.
    static platform::Result<std::unique_ptr<WholeFileStream>> create(
        const std::filesystem::path& path);
    ~WholeFileStream() override;

    IoResult write(std::string_view text) override;
    IoResult flush() override { return {}; }
    IoResult complete() override;

private:
    WholeFileStream(std::filesystem::path target, std::optional<std::filesystem::path> beside,
                    std::unique_ptr<platform::File> file);

    std::filesystem::path target_;
    // The file being written, while it is not the target.
    std::optional<std::filesystem::path> beside_;
    std::unique_ptr<platform::File> file_;
};

// A stream into memory, for tests.
class MemoryStream final : public OutputStream {
public:
    IoResult write(std::string_view text) override {
        text_.append(text);
        return {};
    }
    IoResult flush() override { return {}; }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

}  // namespace intake::runner::formats
