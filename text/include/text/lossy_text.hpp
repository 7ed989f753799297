#pragma once

#include <string>
#include <string_view>

namespace intake::text {

// Bytes read as UTF-8 text, the way decode_lossy reads them, without a copy when nothing
// needs replacing: valid bytes are viewed where they are, and must outlive this text. Only
// bytes that hold an ill-formed part are decoded into a copy of their own.
class LossyText {
public:
    explicit LossyText(std::string_view bytes);

    std::string_view view() const noexcept { return replaced() ? std::string_view(copy_) : bytes_; }
    // Whether something was replaced, so that the text is a copy and not the bytes (a copy is
    // never empty: it holds at least one U+FFFD).
    bool replaced() const noexcept { return !copy_.empty(); }

private:
    std::string_view bytes_;
    std::string copy_;
};

}  // namespace intake::text
