#include "text/lossy_text.hpp"

#include "text/utf8.hpp"

namespace intake::text {

LossyText::LossyText(std::string_view bytes) : bytes_(bytes) {
    if (!is_valid_utf8(bytes))
        copy_ = decode_lossy(bytes);
}

}  // namespace intake::text
