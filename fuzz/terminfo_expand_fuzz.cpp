// Parameter expansion of terminal capabilities on arbitrary strings and parameters. The
// static variables are kept from one expansion to the next, as a terminal keeps them.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/terminal/terminfo_expand.hpp"
#include "fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace intake::runner::formats;
    FuzzedDataProvider input(data, size);
    std::vector<TerminfoValue> parameters;
    const auto count = input.ConsumeIntegralInRange<std::size_t>(0, 9);
    for (std::size_t i = 0; i < count; ++i) {
        if (input.ConsumeBool()) {
            parameters.emplace_back(input.ConsumeRandomLengthString(16));
        } else {
            parameters.emplace_back(input.ConsumeIntegral<std::int32_t>());
        }
    }
    const std::string capability = input.ConsumeRemainingBytesAsString();
    TerminfoStatics statics;
    for (int round = 0; round < 2; ++round) {
        const auto expanded = expand_terminfo(capability, parameters, statics);
        if (expanded) {
            // Every directive writes a bounded field, so the text stays proportionate.
            intake::fuzz::require(expanded.value().size() <= 2048 * (capability.size() + 1),
                                  "an expansion out of all proportion");
        } else {
            intake::fuzz::require(!expanded.error().debug().empty(), "an error without text");
        }
    }
    return 0;
}
