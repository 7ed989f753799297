#pragma once

// The tables the run-loop benchmarks build at start-up from a count.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "intake/runner/test_case.hpp"
#include "platform/environment.hpp"

namespace intake::bench {

// A whole number from the environment, or `fallback` when the variable is unset or empty.
inline long count_setting(const char* name, long fallback) {
    const auto text = platform::env_text(name);
    if (!text || text->empty())
        return fallback;
    return std::strtol(text->c_str(), nullptr, 10);
}

// `count` cases running `body`, named case_000000 onwards so that the table is in ascending
// order.
inline std::vector<runner::TestCase> numbered_cases(long count, const runner::TestBody& body,
                                                    const char* source_path,
                                                    runner::TestKind kind) {
    std::vector<runner::TestCase> table;
    table.reserve(static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "case_%06ld", i);
        runner::TestCase record;
        record.name = name;
        record.source_path = source_path;
        record.kind = kind;
        record.body = body;
        table.push_back(std::move(record));
    }
    return table;
}

}  // namespace intake::bench
