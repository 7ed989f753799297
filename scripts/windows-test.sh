#!/usr/bin/env bash
# Builds the Windows programs and runs their tests under wine, when both are present.
set -euo pipefail
dir=${1:-build-windows}
. scripts/wine-prefix.sh
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || [ ! -x "$wine" ]; then
  echo "windows tests skipped: the mingw-w64 cross compiler or wine64 is not installed"
  exit 0
fi
scripts/windows-build.sh "$dir"

use_wine_prefix "$(cd "$dir" && pwd)/wine-prefix"

status=0
# No retries: a crash or a hang is a failure. Every program a test starts has a time limit
# of its own (tests/support/run_program.cpp), so a hang ends its test quickly.
ctest --test-dir "$dir" --output-on-failure -j "${JOBS:-$(nproc)}" || status=$?
# The prefix's services would otherwise linger after the last test.
"$wineserver" -k 2>/dev/null || true
exit "$status"
