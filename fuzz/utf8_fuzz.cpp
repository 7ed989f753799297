// Lossy UTF-8 decoding against a reference built from the encoder alone: the decoder
// must copy every well-formed sequence and put one U+FFFD for each maximal prefix of a
// well-formed sequence (or single byte) that does not complete.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.hpp"
#include "text/lossy_text.hpp"
#include "text/utf8.hpp"

using intake::fuzz::require;

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

std::string encode(char32_t c) {
    std::string out;
    intake::text::append_utf8(out, c);
    return out;
}

// A byte string of up to four bytes as one sortable key.
std::uint64_t key(std::string_view bytes) {
    std::uint64_t k = 0;
    for (char b : bytes) {
        k = (k << 8) | static_cast<unsigned char>(b);
    }
    // The length sits above the 32 bits that four bytes can fill. Without it "A" and "\0A" would
    // both have the key 0x41.
    return k | (static_cast<std::uint64_t>(bytes.size()) << 40);
}

// Built by encoding every code point that UTF-8 can carry, so the reference needs no decoding
// rules of its own. Both lists are left sorted and free of duplicates, which the binary search in
// has() relies on.
struct Sequences {
    std::vector<std::uint64_t> complete;  // every well-formed sequence
    std::vector<std::uint64_t> partial;   // every proper prefix of one

    Sequences() {
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            // Surrogates have no well-formed UTF-8 form, so neither they nor their prefixes may
            // enter the lists.
            if (c >= 0xD800 && c <= 0xDFFF) {
                continue;
            }
            const std::string bytes = encode(c);
            complete.push_back(key(bytes));
            // For the bytes E2 82 AC this adds E2 and E2 82; a one-byte sequence adds nothing.
            for (std::size_t n = 1; n < bytes.size(); ++n) {
                partial.push_back(key(std::string_view(bytes).substr(0, n)));
            }
        }
        // Sorting comes first because std::unique drops only neighbouring duplicates. Prefixes
        // repeat a lot: E2 82 is added once for each of the 64 characters that start with it.
        for (auto* list : {&complete, &partial}) {
            std::sort(list->begin(), list->end());
            list->erase(std::unique(list->begin(), list->end()), list->end());
        }
    }

    static bool has(const std::vector<std::uint64_t>& list, std::string_view bytes) {
        return std::binary_search(list.begin(), list.end(), key(bytes));
    }
};

std::string reference_decode(std::string_view bytes) {
    // Building the tables walks over a million code points, so they are made on the first call and
    // kept for later inputs.
    static const Sequences sequences;
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t whole = 0;
        std::size_t prefix = 0;
        // Tries longer and longer pieces from i until one is complete or can no longer become so;
        // prefix remembers the longest piece that still could. The second condition keeps a
        // sequence cut off by the end of input a mere prefix.
        for (std::size_t n = 1; n <= 4 && i + n <= bytes.size(); ++n) {
            const std::string_view part = bytes.substr(i, n);
            if (Sequences::has(sequences.complete, part)) {
                whole = n;
                break;
            }
            if (!Sequences::has(sequences.partial, part)) {
                break;
            }
            prefix = n;
        }
        if (whole != 0) {
            out.append(bytes.substr(i, whole));
            i += whole;
        } else {
            out.append(replacement);
            // For E2 82 41 the prefix is 2, so one replacement covers E2 82 and the next round
            // copies 41. A byte such as FF starts no sequence and leaves prefix at 0; the minimum
            // of 1 then skips it and keeps the loop moving.
            i += std::max<std::size_t>(prefix, 1);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string decoded = intake::text::decode_lossy(bytes);
    require(intake::fuzz::is_well_formed_utf8(decoded), "the decoded text is not UTF-8");
    require(decoded == reference_decode(bytes), "differs from the maximal-subpart reference");
    if (intake::fuzz::is_well_formed_utf8(bytes)) {
        require(decoded == bytes, "well-formed input changed");
    }
    // Decoded text is well-formed, replacements included, so a second pass has nothing left to
    // change.
    require(intake::text::decode_lossy(decoded) == decoded, "decoding twice changes the text");
    intake::text::ByteBuffer block(bytes);
    // The address is noted before block is moved from, to tell afterwards whether the result still
    // uses the same storage.
    const char* const before = block.data();
    const intake::text::ByteBuffer in_place = intake::text::decode_lossy(std::move(block));
    require(in_place.view() == decoded, "the decoding in place differs from the lossy decoding");
    // Only well-formed input has to stay where it was; for other input the result may lie
    // elsewhere.
    require(!intake::fuzz::is_well_formed_utf8(bytes) || in_place.data() == before,
            "the decoding in place moved valid bytes");
    return 0;
}
