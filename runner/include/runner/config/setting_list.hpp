#pragma once

// Every environment name the programs built on the runner read, as data: one line each,
//
//   SETTING(Id, "NAME", Role)      a setting of that exact name
//   FAMILY(Id, "PREFIX", Role)     every name that begins with the prefix
//
// The C++ table (settings.hpp) is made from these lines, and so is every list of names the build
// hands out: the names each test clears, the names scripts clear (setting_names.sh in the build
// folder), the names a discovered case run unsets, and the README's settings table is checked
// against them (cmake/setting_names.cmake reads this file; keep one entry a line). A new setting
// is one line here and its use.
//
// Roles:
//   Runner          the runner's own settings
//   Suite           settings of the intake suite
//   Protocol        what an outside test runner hands one test program about its own run (its
//                   shard, its report file, ...); a program started inside that run must not see it
//   ProtocolShared  what an outside test runner hands everything inside the test (its
//                   temporary directory)
#define INTAKE_SETTING_LIST(SETTING, FAMILY)                              \
    SETTING(EnableUnstable, "INTAKE_ENABLE_UNSTABLE", Runner)             \
    SETTING(NoCapture, "INTAKE_NO_CAPTURE", Runner)                       \
    SETTING(Shuffle, "INTAKE_SHUFFLE", Runner)                            \
    SETTING(ShuffleSeed, "INTAKE_SHUFFLE_SEED", Runner)                   \
    SETTING(TestThreads, "INTAKE_TEST_THREADS", Runner)                   \
    SETTING(MinStack, "INTAKE_MIN_STACK", Runner)                         \
    SETTING(TimeUnit, "INTAKE_TIME_UNIT", Runner)                         \
    SETTING(TimeIntegration, "INTAKE_TIME_INTEGRATION", Runner)           \
    SETTING(TimeDoc, "INTAKE_TIME_DOC", Runner)                           \
    SETTING(Backtrace, "INTAKE_BACKTRACE", Runner)                        \
    SETTING(Listing, "INTAKE_LISTING", Runner)                            \
    SETTING(NoColor, "NO_COLOR", Runner)                                  \
    SETTING(ToolTimeout, "INTAKE_TOOL_TIMEOUT", Suite)                    \
    SETTING(KeepHomes, "INTAKE_KEEP_HOMES", Suite)                        \
    SETTING(TotalShards, "TEST_TOTAL_SHARDS", Protocol)                   \
    SETTING(ShardIndex, "TEST_SHARD_INDEX", Protocol)                     \
    SETTING(ShardStatusFile, "TEST_SHARD_STATUS_FILE", Protocol)          \
    SETTING(XmlOutputFile, "XML_OUTPUT_FILE", Protocol)                   \
    SETTING(TestOnly, "TESTBRIDGE_TEST_ONLY", Protocol)                   \
    SETTING(RunnerFailFast, "TESTBRIDGE_TEST_RUNNER_FAIL_FAST", Protocol) \
    SETTING(PrematureExitFile, "TEST_PREMATURE_EXIT_FILE", Protocol)      \
    SETTING(TestTmpdir, "TEST_TMPDIR", ProtocolShared)                    \
    FAMILY(ToolPath, "INTAKE_BIN_", Suite)                                \
    FAMILY(TargetLauncher, "INTAKE_TARGET_", Suite)
