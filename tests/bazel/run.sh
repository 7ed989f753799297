#!/usr/bin/env bash
# Runs the CMake build's suite under Bazel, offline, with everything Bazel keeps inside the build
# folder.
#
#   tests/bazel/run.sh BUILD_DIR [bazel test options...] [-- TARGET...]
#   tests/bazel/run.sh BUILD_DIR --shutdown
#
# Options after BUILD_DIR go to `bazel test` as they are (--test_filter=..., --test_env=...,
# --test_runner_fail_fast, ...). The target is //:intake_suite unless targets follow `--`.
# Exits with Bazel's status: 0 all passed, 3 a test failed, 4 no test ran, 1/2 build or usage error.
# --shutdown stops the build folder's Bazel server (it also leaves by itself when idle).
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [bazel test options...] [-- TARGET...]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -d "$1" ]; then
  echo "$0: no build folder $1: build first (make build)" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
shift

state=$build/bazel
# The system rc file stays: the package puts its install base and host JDK there. Rc files of the
# user or the workspace would change what is tested.
startup=(
  --nohome_rc
  --noworkspace_rc
  --output_user_root="$state/root"
  --output_base="$state/base"
  # A later run within this time reuses the warm server; after it the server leaves by itself.
  --max_idle_secs="${INTAKE_BAZEL_IDLE_SECS:-300}"
)
if [ "${1:-}" = "--shutdown" ]; then
  [ -d "$state/base" ] || exit 0
  cd "$here"
  exec bazel "${startup[@]}" shutdown
fi

for program in intake_suite jex; do
  if [ ! -x "$build/bin/$program" ]; then
    echo "$0: $build/bin/$program is missing: build first (make build)" >&2
    exit 2
  fi
done

options=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then
    shift
    targets=("$@")
    break
  fi
  options+=("$1")
  shift
done
[ ${#targets[@]} -gt 0 ] || targets=(//:intake_suite)

# The programs as a repository of their own, so that they are declared inputs of the test (Bazel
# hashes them and puts them into the test's runfiles) rather than paths the test happens to reach.
programs=$state/programs
mkdir -p "$programs"
printf 'workspace(name = "intake_programs")\n' >"$programs/WORKSPACE"
printf 'exports_files(["intake_suite", "jex"])\n' >"$programs/BUILD"
ln -sfn "$build/bin/intake_suite" "$programs/intake_suite"
ln -sfn "$build/bin/jex" "$programs/jex"

# Stand-ins for the repositories Bazel would download, so that nothing is fetched.
offline=(
  --override_repository=rules_cc="$here/stand_ins/rules_cc"
  --override_repository=rules_java="$here/stand_ins/rules_java"
  --override_repository=remote_coverage_tools="$here/stand_ins/remote_coverage_tools"
  --override_repository=intake_programs="$programs"
)

cd "$here"
exec bazel "${startup[@]}" test \
  "${offline[@]}" \
  --symlink_prefix=/ \
  --incompatible_strict_action_env \
  --nosandbox_debug \
  --nocache_test_results \
  --test_output=errors \
  "${options[@]}" \
  -- "${targets[@]}"
