#pragma once

#include <string>

#include "tests/support/run_program.hpp"

namespace intake::test {

// Runs one line as a person would type it at the system's shell prompt: `sh -c LINE` on
// POSIX; on Windows cmd reading the line from a file on its standard input (the prompt's
// rules, not a batch file's), then exiting with the line's status. cmd reads that input in
// the console's code page, so a line for it must be ASCII. Started as run_program starts
// every program, with the overrides applied.
RunResult run_shell_line(const std::string& line, const EnvList& env_overrides = {});

}  // namespace intake::test
