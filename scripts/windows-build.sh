#!/usr/bin/env bash
# Cross-compiles the project for Windows x86-64 into the given folder.
set -euo pipefail
dir=${1:-build-windows}
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  echo "windows build skipped: x86_64-w64-mingw32-g++-posix is not installed" >&2
  exit 2
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DINTAKE_WARNINGS_AS_ERRORS="${WARNINGS_AS_ERRORS:-OFF}"
cmake --build "$dir" -j "${JOBS:-$(nproc)}"
