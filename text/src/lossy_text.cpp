#include "text/lossy_text.hpp"

#include <cstring>
#include <string_view>

#include "text/utf8.hpp"

namespace intake::text {

ByteBuffer decode_lossy(ByteBuffer bytes) {
    const std::size_t size = bytes.size();
    std::size_t decoded_size = 0;
    bool replaced = false;
    for (std::size_t i = 0; i < size;) {
        const std::string_view rest(bytes.data() + i, size - i);
        const std::size_t valid = valid_utf8_prefix(rest);
        decoded_size += valid;
        i += valid;
        if (i < size) {
            i += decode_utf8_at(bytes.view(), i).length;
            decoded_size += replacement_character.size();
            replaced = true;
        }
    }
    // A replacement can be as long as what it replaces: only a text without one is done.
    if (!replaced)
        return bytes;

    // The bytes move to the end of the grown block and are decoded forwards to its start. A
    // replacement is never shorter than what it replaces, so the text written so far never
    // reaches the bytes still to be read.
    bytes.resize(decoded_size);
    char* const block = bytes.data();
    std::size_t read = decoded_size - size;
    std::memmove(block + read, block, size);
    std::size_t written = 0;
    while (read < decoded_size) {
        const std::string_view rest(block + read, decoded_size - read);
        const std::size_t valid = valid_utf8_prefix(rest);
        std::memmove(block + written, block + read, valid);
        written += valid;
        read += valid;
        if (read < decoded_size) {
            read += decode_utf8_at(std::string_view(block + read, decoded_size - read), 0).length;
            std::memcpy(block + written, replacement_character.data(),
                        replacement_character.size());
            written += replacement_character.size();
        }
    }
    return bytes;
}

}  // namespace intake::text
