// 100 MiB printed by a case through the runner's printing facility with capture on, from
// the start of the case to its captured output in hand, against writing the same bytes in
// the same pieces to a file.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/micro/paired.hpp"
#include "execution/capture.hpp"
#include "run/case_runner.hpp"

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

void BM_Capture100MiB_VsFileWrite(benchmark::State& state) {
    auto test = std::make_shared<intake::runner::TestCase>();
    test->name = "prints_a_lot";
    test->body = intake::runner::TestBody([] {
        const std::string& text = piece_text();
        for (std::size_t done = 0; done < total_bytes; done += piece) {
            intake::runner::print_out(text);
        }
        return 0;
    });
    const intake::runner::CaseContext context;
    const auto path = std::filesystem::temp_directory_path() / "intake_bench_capture.out";
    intake::bench::run_paired(
        state,
        [&] {
            auto result = intake::runner::run_case_here(0, test, context);
            if (result.output.view().size() != total_bytes)
                std::abort();
            benchmark::DoNotOptimize(result.output.view().data());
        },
        [&] {
            const std::string& text = piece_text();
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0)
                std::abort();
            for (std::size_t done = 0; done < total_bytes; done += piece) {
                if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
                    std::abort();
                }
            }
            ::close(fd);
        });
    std::filesystem::remove(path);
}
BENCHMARK(BM_Capture100MiB_VsFileWrite)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

}  // namespace
