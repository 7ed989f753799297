#!/usr/bin/env python3
"""Writes suite/startup_order.txt: the symbols, code and data, that the suite's empty run
touches, in the order it first touches them, and after them what a whole run of the cases
against the stand-in tool adds, for the link to place side by side.

    scripts/startup_order.py [BUILD_DIR]    (default build-bench; needs valgrind)

Run it again when the start of a run or the cases' code have changed much; the bench's
page-fault figures show when. The runs are traced instruction by instruction, with the
caller's environment cleared as the bench clears it, so the list holds what every run touches
and nothing a setting adds. The cases run on their threads as in any run, so the order of
their part follows the threads' turns and differs a little from one writing to the next.
"""
import bisect
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
OUTPUT = ROOT / "suite" / "startup_order.txt"


def symbols(program):
    """(start, size, name) of every defined function and data object, sorted by start."""
    listed = subprocess.run(["nm", "-S", "--defined-only", str(program)], capture_output=True,
                            text=True, check=True).stdout
    found = []
    for line in listed.splitlines():
        fields = line.split()
        if len(fields) == 4 and fields[2] in "tTwWiIdDrRbBvV":
            found.append((int(fields[0], 16), int(fields[1], 16), fields[3]))
    found.sort()
    return found


def touched_in_order(program, table, args, settings=None):
    """The names of `table`, the program's symbols, that a traced run of it touches, in order."""
    starts = [start for start, _, _ in table]
    read_end, write_end = os.pipe()
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), **(settings or {})}
    traced = subprocess.Popen(
        ["valgrind", "--tool=lackey", "--trace-mem=yes", f"--log-fd={write_end}", str(program)]
        + args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        pass_fds=(write_end,))
    os.close(write_end)
    access = re.compile(r"^\s*[ILSM]\s+([0-9a-f]+),")
    seen = set()
    order = []
    with os.fdopen(read_end) as trace:
        for line in trace:
            match = access.match(line)
            if not match:
                continue
            address = int(match.group(1), 16)
            index = bisect.bisect_right(starts, address) - 1
            if index < 0:
                continue
            start, size, name = table[index]
            if address < start + max(size, 1) and name not in seen:
                seen.add(name)
                order.append(name)
    if traced.wait() != 0:
        sys.exit(f"startup_order: the traced run of {program} failed")
    return order


def main():
    build = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "build-bench"
    program = build / "bin" / "intake_suite"
    if not program.exists():
        sys.exit(f"startup_order: {program} is not built")
    table = symbols(program)
    order = touched_in_order(program, table, ["--exact", "nothing"])
    # Then what the cases add: a whole run against the stand-in tool, its homes in a
    # directory of their own.
    with tempfile.TemporaryDirectory() as homes:
        whole = touched_in_order(program, table, [],
                                 {"INTAKE_BIN_jex": str(build / "bin" / "jex"), "TMPDIR": homes})
    known = set(order)
    order += [name for name in whole if name not in known]
    OUTPUT.write_text("".join(name + "\n" for name in order))
    print(f"startup_order: {len(order)} symbols written to {OUTPUT.relative_to(ROOT)}")


if __name__ == "__main__":
    main()
