// The text transformations that run over captured output, per MiB of a tool's typical
// output, against copying the same MiB.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/xml_text.hpp"
#include "text/json_escape.hpp"
#include "text/utf8.hpp"

namespace {

constexpr std::size_t mebibyte = 1u << 20;

// Log lines as tools write them: mostly ASCII, some multi-byte characters, colour escapes,
// quotes and backslashes, a stray ill-formed byte now and then, and markup that a CDATA
// section has to split.
const std::string& sample_bytes() {
    static const std::string bytes = [] {
        // A \x escape takes in as many hex digits as follow it, so in a new line do not put a
        // digit or a letter from a to f straight after one.
        const std::vector<std::string> lines = {
            "jex: NEW-ALARM-SCHEDULED id=test-id when=\"+1h\"\n",
            "warning: C:\\Program Files\\Git\\usr\\bin is on the path\n",
            "\x1b[32mok\x1b[0m r\xc3\xa9sum\xc3\xa9 \xe2\x82\xac 12 \xf0\x9f\x98\x80 done\n",
            "tab\tseparated\tcolumns and a ]]> and <?xml?> in the middle\n",
            "broken \xff byte and a cut sequence \xe2\x82 here\n",
            "plain ascii text that makes up most of any log, more or less eighty bytes\n",
        };
        std::string out;
        // Repeats the six lines in order (i = 6 is the first again) until the size is reached or
        // passed. The resize then trims the excess, which may cut the last line anywhere.
        for (std::size_t i = 0; out.size() < mebibyte; ++i) {
            out += lines[i % lines.size()];
        }
        out.resize(mebibyte);
        return out;
    }();
    return bytes;
}

// The same sample after one lossy decoding, done once and outside the benchmarks' own work if
// called before their loops. Its length may differ from a mebibyte, which is why the benchmarks
// report in.size().
const std::string& sample_text() {
    static const std::string text = intake::text::decode_lossy(sample_bytes());
    return text;
}

// Call it after the loop, when iterations() holds the number of passes done: 10 passes over
// 1,048,576 bytes report 10,485,760.
void per_mebibyte(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_Copy_1MiB(benchmark::State& state) {
    const std::string& in = sample_bytes();
    // Allocated before the loop, so the baseline times the copying alone.
    std::string out(in.size(), '\0');
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the copied bytes as observed; otherwise it could drop a memcpy
        // whose result is not read.
        benchmark::ClobberMemory();
    }
    per_mebibyte(state, in.size());
}
BENCHMARK(BM_Copy_1MiB);

void BM_DecodeLossy_1MiB(benchmark::State& state) {
    const std::string& in = sample_bytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(intake::text::decode_lossy(in));
    per_mebibyte(state, in.size());
}
BENCHMARK(BM_DecodeLossy_1MiB);

// Feeds the decoder its own earlier output, so this run shows the cost when nothing is left to
// replace, against the run above over the raw bytes.
void BM_DecodeLossy_Valid1MiB(benchmark::State& state) {
    const std::string& in = sample_text();
    for (auto _ : state)
        benchmark::DoNotOptimize(intake::text::decode_lossy(in));
    per_mebibyte(state, in.size());
}
BENCHMARK(BM_DecodeLossy_Valid1MiB);

void BM_JsonEscape_1MiB(benchmark::State& state) {
    const std::string& in = sample_text();
    for (auto _ : state)
        benchmark::DoNotOptimize(intake::text::json_escaped(in));
    per_mebibyte(state, in.size());
}
BENCHMARK(BM_JsonEscape_1MiB);

// The sample's "]]>" recurs once in each round of six lines, so the splitting is measured along
// with the plain text.
void BM_XmlCdata_1MiB(benchmark::State& state) {
    const std::string& in = sample_text();
    for (auto _ : state)
        benchmark::DoNotOptimize(intake::runner::formats::xml_cdata(in));
    per_mebibyte(state, in.size());
}
BENCHMARK(BM_XmlCdata_1MiB);

}  // namespace
