/*
 * Sums the sizes of the pieces first, so that the appends that follow stay within the reserved
 * block.
 */
#include "text/concat.hpp"

namespace intake::text {

std::string concat(std::initializer_list<std::string_view> pieces) {
    std::size_t size = 0;
    for (std::string_view piece : pieces) {
        size += piece.size();
    }
    std::string joined;
    joined.reserve(size);
    for (std::string_view piece : pieces) {
        joined += piece;
    }
    return joined;
}

}  // namespace intake::text
