#!/usr/bin/env bash
# Builds the Windows programs and runs their tests under wine, when both are present.
set -euo pipefail
dir=${1:-build-windows}
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || [ ! -x /usr/lib/wine/wine64 ]; then
  echo "windows tests skipped: the mingw-w64 cross compiler or wine64 is not installed"
  exit 0
fi
scripts/windows-build.sh "$dir"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
