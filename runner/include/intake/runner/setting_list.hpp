#pragma once

// Every environment name the runner reads, as data: one line each,
//
//   SETTING(Id, "NAME", Role)      a setting of that exact name
//   FAMILY(Id, "PREFIX", Role)     every name that begins with the prefix
//
// A program built on the runner declares its own settings in a list of the same form (the
// suite's is suite/include/suite/setting_list.hpp) and hands it to the entry (ProgramSettings in
// settings.hpp), which reads both into the one Settings value. The C++ tables are made from these
// lines, and so is every list of names the build hands out: the names each test clears, the
// names scripts clear (setting_names.sh in the build folder), the names a discovered case run
// unsets, and the README's settings table is checked against them (cmake/setting_names.cmake
// reads every list; keep one entry a line). A new setting is one line in its program's list and
// its use.
//
// Roles:
//   Runner          the runner's own settings
//   Program         settings of the program built on the runner, in that program's list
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
    SETTING(TotalShards, "TEST_TOTAL_SHARDS", Protocol)                   \
    SETTING(ShardIndex, "TEST_SHARD_INDEX", Protocol)                     \
    SETTING(ShardStatusFile, "TEST_SHARD_STATUS_FILE", Protocol)          \
    SETTING(XmlOutputFile, "XML_OUTPUT_FILE", Protocol)                   \
    SETTING(TestOnly, "TESTBRIDGE_TEST_ONLY", Protocol)                   \
    SETTING(RunnerFailFast, "TESTBRIDGE_TEST_RUNNER_FAIL_FAST", Protocol) \
    SETTING(PrematureExitFile, "TEST_PREMATURE_EXIT_FILE", Protocol)      \
    SETTING(TestTmpdir, "TEST_TMPDIR", ProtocolShared)
