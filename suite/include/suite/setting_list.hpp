#pragma once

// The suite's own environment settings, in the form of the runner's list
// (runner/include/intake/runner/setting_list.hpp): one entry a line, read by the build with the
// runner's list for every list of names it hands out. A new setting of the suite is one line here
// and its use.
#define INTAKE_SUITE_SETTING_LIST(SETTING, FAMILY)       \
    SETTING(ToolTimeout, "INTAKE_TOOL_TIMEOUT", Program) \
    SETTING(KeepHomes, "INTAKE_KEEP_HOMES", Program)     \
    FAMILY(ToolPath, "INTAKE_BIN_", Program)             \
    FAMILY(TargetLauncher, "INTAKE_TARGET_", Program)
