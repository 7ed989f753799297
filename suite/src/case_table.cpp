/*
 * Builds the list of acceptance cases handed to the runner. Each entry joins a name and a case
 * body with the source span generated for that case, and is marked as an integration test. The
 * table is built on the first call and is static, so the returned span stays valid after the call.
 */
#include "suite/case_table.hpp"

#include <array>

#include "case_spans.hpp"
#include "intake_cases.hpp"

namespace intake::suite {
namespace {

runner::TestCase intake_case(const char* name, int (*body)(), std::uint32_t line,
                             std::uint32_t start_col, std::uint32_t end_col) {
    runner::TestCase test;
    test.name = name;
    test.kind = runner::TestKind::Integration;
    test.source_path = spans::source_path;
    test.start_line = line;
    // The span covers the one-line declaration `int NAME() {`, so it starts and ends on the same
    // line.
    test.end_line = line;
    test.start_col = start_col;
    test.end_col = end_col;
    test.body = runner::TestBody(body);
    return test;
}

}  // namespace

std::span<const runner::TestCase> case_table() {
    // The size must match the entries: one too few leaves a default-made case at the end.
    static const std::array<runner::TestCase, 3> table{
        intake_case("message_file_body_accepted", cases::message_file_body_accepted,
                    spans::message_file_body_accepted_line,
                    spans::message_file_body_accepted_start_col,
                    spans::message_file_body_accepted_end_col),
        intake_case("positional_mangled_body_rejected", cases::positional_mangled_body_rejected,
                    spans::positional_mangled_body_rejected_line,
                    spans::positional_mangled_body_rejected_start_col,
                    spans::positional_mangled_body_rejected_end_col),
        intake_case("stdin_body_accepted", cases::stdin_body_accepted,
                    spans::stdin_body_accepted_line, spans::stdin_body_accepted_start_col,
                    spans::stdin_body_accepted_end_col),
    };
    return table;
}

}  // namespace intake::suite
