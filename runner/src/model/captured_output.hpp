#pragma once

#include <memory>
#include <string_view>
#include <utility>

#include "text/byte_buffer.hpp"

namespace intake::runner {

// The bytes one case printed, its failure notice included. The run's tally and every format
// that reports them at the end share one block: however many keep them, they are never
// copied. An empty output holds no block at all.
class CapturedOutput {
public:
    CapturedOutput() noexcept = default;
    explicit CapturedOutput(text::ByteBuffer bytes) {
        if (!bytes.empty())
            bytes_ = std::make_shared<const text::ByteBuffer>(std::move(bytes));
    }
    // A copy of the bytes, for short texts.
    explicit CapturedOutput(std::string_view bytes) : CapturedOutput(text::ByteBuffer(bytes)) {}

    std::string_view view() const noexcept { return bytes_ ? bytes_->view() : std::string_view(); }
    bool empty() const noexcept { return !bytes_; }

private:
    std::shared_ptr<const text::ByteBuffer> bytes_;
};

}  // namespace intake::runner
