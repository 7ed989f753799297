// The suite's own case at scale: a table of N cases built at start-up, each the suite's
// message-file case (a fresh home of the intake shape, the message file written into it, the
// stand-in jex run through the suite's tool-run code, the home removed), for timing the run
// loop against the same tool commands run by a plain parallel launcher.
//
//   BENCH_CASES=N     the number of cases (default 1000)
//
// The tool is found as the suite finds it (INTAKE_BIN_jex, else beside this program).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/environment.hpp"
#include "runner/model/test_case.hpp"
#include "runner/run/run_main.hpp"
#include "suite/src/intake_cases.hpp"
#include "suite/tool_timeout.hpp"

namespace {

long case_count() {
    const auto text = intake::platform::env_text("BENCH_CASES");
    if (!text || text->empty())
        return 1000;
    return std::strtol(text->c_str(), nullptr, 10);
}

std::vector<intake::runner::TestCase> make_table(long count) {
    std::vector<intake::runner::TestCase> table;
    table.reserve(static_cast<std::size_t>(count));
    const intake::runner::TestBody body(intake::suite::cases::message_file_body_accepted);
    for (long i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "case_%06ld", i);
        intake::runner::TestCase record;
        record.name = name;
        record.source_path = "bench/scale_cases.cpp";
        record.kind = intake::runner::TestKind::Integration;
        record.body = body;
        table.push_back(std::move(record));
    }
    return table;
}

}  // namespace

int main(int argc, char** argv) {
    const auto table = make_table(case_count());
    intake::runner::RunTuning tuning;
    tuning.before_run = intake::suite::read_tool_timeout_setting;
    return intake::runner::run_main_tuned(table, argc, argv, tuning);
}
