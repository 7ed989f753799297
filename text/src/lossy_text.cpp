#include "text/lossy_text.hpp"

#include "text/utf8.hpp"

namespace intake::text {

LossyText::LossyText(std::string_view bytes) : bytes_(bytes) {
    if (valid_utf8_prefix(bytes) != bytes.size()) {
        copy_ = decode_lossy(bytes);
        replaced_ = true;
    }
}

}  // namespace intake::text
