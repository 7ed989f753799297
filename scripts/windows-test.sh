#!/usr/bin/env bash
# Builds the Windows programs and runs their tests under wine, when both are present.
set -euo pipefail
dir=${1:-build-windows}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || [ ! -x "$wine" ]; then
  echo "windows tests skipped: the mingw-w64 cross compiler or wine64 is not installed"
  exit 0
fi
scripts/windows-build.sh "$dir"

# The same settings as the tests' own (tests/CMakeLists.txt): quiet, a prefix inside the
# build folder, no offers to install .NET or an HTML engine.
export WINEDEBUG=-all
export WINEPREFIX="$(cd "$dir" && pwd)/wine-prefix"
export WINEDLLOVERRIDES="mscoree,mshtml="

# Made once per build folder. Without a debugger entry, a program that crashes ends with
# its exception code instead of having wine's debugger write a report into its output.
if [ ! -f "$WINEPREFIX/.intake-ready" ]; then
  echo "preparing the wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1
  "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
    /v Debugger /t REG_SZ /d '' /f >/dev/null 2>&1
  "$wineserver" -w
  touch "$WINEPREFIX/.intake-ready"
fi

# The server and the prefix's service processes start here, with their output going nowhere:
# started by a test, they would inherit that test's output pipes, and ctest would wait for the
# test until every wine process ended.
"$wineserver" -p </dev/null >/dev/null 2>&1
"$wine" cmd /c exit </dev/null >/dev/null 2>&1

status=0
# No retries: a crash or a hang is a failure. Every program a test starts has a time limit
# of its own (tests/support/run_program.cpp), so a hang ends its test quickly.
ctest --test-dir "$dir" --output-on-failure -j "${JOBS:-$(nproc)}" || status=$?
# The prefix's services would otherwise linger after the last test.
"$wineserver" -k 2>/dev/null || true
exit "$status"
