// The terminfo reader on arbitrary bytes: a description is read or refused, never read
// past its end; every string of a description that reads is then expanded.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "formats/terminal/terminfo.hpp"
#include "formats/terminal/terminfo_expand.hpp"
#include "fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace intake::runner::formats;
    // An exact-size copy, so that the address checker sees any read past the end.
    const std::vector<char> bytes(data, data + size);
    const auto description = parse_terminfo(std::string_view(bytes.data(), bytes.size()));
    if (!description) {
        intake::fuzz::require(!description.error().debug().empty(), "an error without text");
        return 0;
    }
    const std::vector<TerminfoValue> parameters{1, 2, 3, 4, 5, 6, 7, 8, 9};
    TerminfoStatics statics;
    for (const auto& [name, capability] : description.value().strings) {
        intake::fuzz::require(description.value().string(name) != nullptr, "a string is lost");
        (void)expand_terminfo(capability, parameters, statics);
    }
    for (const auto& [name, value] : description.value().numbers) {
        intake::fuzz::require(description.value().number(name) == value, "a number is lost");
    }
    return 0;
}
