// 100 MiB printed by a case through the runner's printing facility with capture on, from
// the start of the case to its captured output in hand, against writing the same bytes in
// the same pieces to a file.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "runner/capture.hpp"
#include "runner/case_runner.hpp"

namespace {

constexpr std::size_t total_bytes = 100u << 20;
// A stdio buffer's worth per print.
constexpr std::size_t piece = 4096;

const std::string& piece_text() {
    static const std::string text = [] {
        std::string line = "captured output of a case, line by line, as a test prints it\n";
        std::string out;
        while (out.size() < piece)
            out += line;
        out.resize(piece);
        return out;
    }();
    return text;
}

void BM_Capture_Print100MiB(benchmark::State& state) {
    intake::runner::TestCase test;
    test.name = "prints_a_lot";
    test.body = intake::runner::TestBody([] {
        const std::string& text = piece_text();
        for (std::size_t done = 0; done < total_bytes; done += piece) {
            intake::runner::print_out(text);
        }
        return 0;
    });
    const intake::runner::CaseSettings settings;
    for (auto _ : state) {
        auto result = intake::runner::run_case_here(0, test, settings);
        if (result.output.size() != total_bytes)
            std::abort();
        benchmark::DoNotOptimize(result.output.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes));
}
BENCHMARK(BM_Capture_Print100MiB)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FileWrite_100MiB(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() / "intake_bench_capture.out";
    const std::string& text = piece_text();
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            std::abort();
        for (std::size_t done = 0; done < total_bytes; done += piece) {
            if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
                std::abort();
            }
        }
        ::close(fd);
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes));
}
BENCHMARK(BM_FileWrite_100MiB)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
