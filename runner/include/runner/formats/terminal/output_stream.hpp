#pragma once

#include <filesystem>
#include <memory>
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
