// Loading a terminal description and expanding its foreground colour capability, against
// reading the description's bytes.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "formats/terminal/terminfo.hpp"
#include "formats/terminal/terminfo_expand.hpp"
#include "formats/terminal/terminfo_search.hpp"

namespace {

namespace formats = intake::runner::formats;

std::filesystem::path description_path() {
    // The search runs once, on the first call; later calls only copy the path. An empty path
    // stands for "not found".
    static const std::filesystem::path path = [] {
        auto directories =
            formats::terminfo_directories(formats::process_terminfo_search_settings());
        auto found = formats::find_terminfo_file("xterm-256color", directories);
        return found ? *found : std::filesystem::path();
    }();
    return path;
}

// SkipWithError marks the benchmark but does not leave it, so a caller has to return on false.
// Calling this before the loop also keeps the directory search out of the measured time.
bool have_description(benchmark::State& state) {
    if (description_path().empty()) {
        state.SkipWithError("no xterm-256color description installed");
        return false;
    }
    return true;
}

void BM_Terminfo_ReadBytes(benchmark::State& state) {
    if (!have_description(state))
        return;
    for (auto _ : state) {
        std::ifstream in(description_path(), std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_Terminfo_ReadBytes);

void BM_Terminfo_Load(benchmark::State& state) {
    if (!have_description(state))
        return;
    for (auto _ : state) {
        // Opens and reads the file anew on each pass, as the baseline above does, so the
        // difference between the two is the cost of parsing.
        auto description = formats::read_terminfo_file(description_path());
        if (!description)
            std::abort();
        benchmark::DoNotOptimize(description->strings.size());
    }
}
BENCHMARK(BM_Terminfo_Load);

void BM_Terminfo_ExpandSetaf(benchmark::State& state) {
    if (!have_description(state))
        return;
    auto description = formats::read_terminfo_file(description_path());
    // Null when the load failed or the capability is absent; both end in the same skip. The
    // description stays in scope through the loop because this pointer was obtained from it.
    const std::string* setaf = description ? description->string("setaf") : nullptr;
    if (setaf == nullptr) {
        state.SkipWithError("the description has no setaf");
        return;
    }
    formats::TerminfoStatics statics;
    std::int32_t colour = 0;
    for (auto _ : state) {
        const formats::TerminfoValue parameter = colour;
        // Steps through 0 to 255 and back to 0, after the current value was copied into the
        // parameter. One round has 10 one-digit, 90 two-digit and 156 three-digit colours, so the
        // mean covers output of differing length.
        colour = (colour + 1) % 256;
        auto expanded = formats::expand_terminfo(*setaf, {&parameter, 1}, statics);
        if (!expanded)
            std::abort();
        benchmark::DoNotOptimize(expanded->data());
    }
}
BENCHMARK(BM_Terminfo_ExpandSetaf);

}  // namespace
