#!/bin/sh
# Runs the suite from its runfiles. Its tool is the jex built beside it unless the caller named
# another one with --test_env=INTAKE_BIN_jex=PATH.
set -eu
suite=$1
tool=$2
shift 2
if [ -z "${INTAKE_BIN_jex+set}" ]; then
  INTAKE_BIN_jex=$PWD/$tool
  export INTAKE_BIN_jex
fi
exec "$suite" "$@"
