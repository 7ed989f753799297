#!/usr/bin/env python3
"""Runs the benchmarks of a build and writes the results table.

    run_bench.py BUILD_DIR RESULTS_MD [--quick] [--only=WORD,...]

These machines are shared and their load changes from minute to minute, so no figure that
matters stands alone: each is a ratio against a baseline measured in the same run, the runs
of a comparison are pooled from several rounds whose order alternates, and medians are used
throughout. --quick runs fewer rounds, for trying a change; its figures are rougher.
"""

import datetime
import json
import os
import platform
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

MIB = 1 << 20


class Settings:
    def __init__(self, quick):
        self.rounds = 2 if quick else 3
        self.runs = 5 if quick else 10
        self.slow_runs = 2 if quick else 3
        self.micro_repetitions = 3 if quick else 7
        self.memory_repeats = 3 if quick else 5


def clean_environment():
    """The caller's environment without the settings that would change what is measured."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("INTAKE_", "FAKE_TOOL_", "BENCH_", "SAMPLE_", "PEER_"))}
    return env


def hyperfine(settings, work, commands, env, runs=None, shell=False, ignore_failure=False,
              prepare=None, interleave=False, samples=False):
    """Median wall time in seconds of each named command, its runs pooled over the rounds;
    with `samples`, also every run's time by name, in the order run (interleaved, the i-th
    times of all commands come from the same round).

    `prepare` is one command run before every timed run, or a dict naming one for each
    command (a command missing from it gets `true`). `interleave` takes one run of each
    command per round, as many rounds as there would be runs, the order turning by one each
    round: for runs of many seconds, whose host may be faster one minute than the next, each
    command then meets every minute's host alike instead of having a minute of its own."""
    runs = runs or settings.runs
    pooled = {name: [] for name, _ in commands}
    out = work / "hyperfine.json"
    rounds = settings.rounds * runs if interleave else settings.rounds
    for round_index in range(rounds):
        if interleave:
            turn = round_index % len(commands)
            order = commands[turn:] + commands[:turn]
        else:
            order = commands if round_index % 2 == 0 else list(reversed(commands))
        args = ["hyperfine", "--style", "none", "--export-json", str(out),
                "--runs", "1" if interleave else str(runs),
                "--warmup", "0" if interleave else "1"]
        if not shell:
            args.append("-N")
        if ignore_failure:
            args.append("-i")
        if isinstance(prepare, dict):
            for name, _ in order:
                args += ["--prepare", prepare.get(name, "true")]
        elif prepare:
            args += ["--prepare", prepare]
        for name, command in order:
            args += ["-n", name, command]
        done = subprocess.run(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              text=True)
        if done.returncode != 0:
            sys.exit("run_bench: hyperfine failed:\n" + done.stderr + "\n" + shlex.join(args))
        for result in json.loads(out.read_text())["results"]:
            pooled[result["command"]].extend(result["times"])
    medians = {name: statistics.median(times) for name, times in pooled.items()}
    return (medians, pooled) if samples else medians


def command(*words):
    return " ".join(shlex.quote(str(w)) for w in words)


def peak_rss_kib(settings, args, env, repeats=None):
    """The largest peak resident set over the repeats, as /usr/bin/time -v reports it."""
    peaks = []
    for _ in range(repeats or settings.memory_repeats):
        done = subprocess.run(["/usr/bin/time", "-v"] + [str(a) for a in args], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        found = re.search(r"Maximum resident set size \(kbytes\): (\d+)", done.stderr)
        if not found:
            sys.exit("run_bench: no peak memory in the output of /usr/bin/time:\n" + done.stderr)
        peaks.append(int(found.group(1)))
    return max(peaks)


class Report:
    def __init__(self):
        self.targets = []   # (what, figure, target, met)
        self.sections = []  # (title, header, rows, note)

    def target(self, what, figure, target, met):
        self.targets.append((what, figure, target, "yes" if met else "**no**"))

    def section(self, title, header, rows, note=""):
        self.sections.append((title, header, rows, note))


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    lines += ["| " + " | ".join(str(c) for c in row) + " |" for row in rows]
    return "\n".join(lines)


def ms(seconds):
    return f"{seconds * 1e3:.1f} ms"


def us(seconds):
    return f"{seconds * 1e6:.1f} µs"


# ---- whole programs ------------------------------------------------------------------------

def write_home(home, tool):
    """A sandbox home like the one each intake case builds, for running the tool on its own."""
    claude = home / ".claude"
    claude.mkdir(parents=True)
    escaped = json.dumps(str(tool).replace("\\", "/"))[1:-1]
    (claude / "settings.json").write_text(
        '{"env":{"JEX":"%s","LIVE":"%s live"},"hooks":{}}' % (escaped, escaped))
    (claude / "LIVE_AGENT_IDS.json").write_text('{"ids":[],"last_used":""}')
    (home / "spt").mkdir()
    (home / "msg.txt").write_text("reminder from file\n")
    (home / "body.txt").write_text("stdin reminder body")


def suite_against_tool(settings, report, bins, work):
    suite, fake, jex = bins / "intake_suite", bins / "fake_tool", bins / "jex"
    bare = bins / "bench_bare_case"
    rows = []

    sleep_ms = 100
    env = clean_environment()
    env.update({"INTAKE_BIN_jex": str(fake), "FAKE_TOOL_SLEEP_MS": str(sleep_ms),
                "FAKE_TOOL_STDERR": "jex: NEW-ALARM-SCHEDULED\\n"})
    # One of the three cases wants a refusal and fails against this tool; its failure
    # report is part of the suite's time.
    times = hyperfine(settings, work, [
        ("suite", command(suite)),
        ("tool", command(fake, "new-alarm", "test-id", "+1h")),
    ], env, ignore_failure=True)
    allowed = 1.15 * times["tool"] + 0.005
    rows.append((f"tool sleeping {sleep_ms} ms", ms(times["suite"]), ms(times["tool"]),
                 f"{times['suite'] / times['tool']:.3f}", ms(allowed)))
    report.target(f"suite wall vs slowest tool run (tool sleeps {sleep_ms} ms)",
                  f"{ms(times['suite'])} = {times['suite'] / times['tool']:.3f} × {ms(times['tool'])}",
                  "≤ 1.15 × tool + 5 ms", times["suite"] <= allowed)

    home = work / "home"
    write_home(home, jex)
    env = clean_environment()
    env.update({"INTAKE_BIN_jex": str(jex), "HOME": str(home), "USERPROFILE": str(home),
                "SPT_HOME": str(home / "spt")})
    # Each scheduling run leaves an alarm record that the next one would collide with.
    reset = command("rm", "-rf", home / "spt" / "alarms")
    base = [jex, "new-alarm", "test-id", "+1h"]
    # All in one comparison and all through the shell, which standard input from a file needs:
    # hyperfine takes the shell's own start off every command alike, and `exec` keeps the shell
    # from adding a fork of its own. The shares below are differences of such times, a few
    # tenths of a millisecond apart: each command gets four times the usual runs, and the
    # commands take turns run by run, so that a slower stretch of the host falls on all alike.
    times, runs_of = hyperfine(settings, work, [
        ("suite", "exec " + command(suite)),
        ("one", "exec " + command(suite, "--exact", "stdin_body_accepted")),
        ("empty", "exec " + command(suite, "--exact", "nothing")),
        ("message_file", "exec " + command(*base, "--message-file", home / "msg.txt")),
        ("mangled", "exec " + command(*base, "--", "C:/Program Files/Git/gsd-plan-phase 19")),
        ("stdin", "exec " + command(*base) + " < " + shlex.quote(str(home / "body.txt"))),
        ("bare", "exec " + command(bare, *base)),
        ("bare3", "BARE_CASES=3 exec " + command(bare, *base)),
        ("bare_empty", "exec " + command(bare)),
        ("bare_program", "exec " + command(bins / "bench_bare_program")),
    ], env, shell=True, prepare=reset, ignore_failure=True, runs=4 * settings.runs,
        interleave=True, samples=True)
    slowest_name = max(("message_file", "mangled", "stdin"), key=lambda n: times[n])
    slowest = times[slowest_name]
    allowed = 1.15 * slowest + 0.005
    rows.append((f"stand-in jex (slowest: {slowest_name}; others "
                 + ", ".join(ms(times[n]) for n in ("message_file", "mangled", "stdin")
                             if n != slowest_name) + ")",
                 ms(times["suite"]), ms(slowest), f"{times['suite'] / slowest:.3f}", ms(allowed)))
    report.target("suite wall vs slowest tool run (stand-in jex)",
                  f"{ms(times['suite'])} = {times['suite'] / slowest:.2f} × {ms(slowest)}",
                  "≤ 1.15 × tool + 5 ms", times["suite"] <= allowed)

    # The start and end every run pays, against a program of ours that does nothing.
    start_allowed = times["bare_program"] + 0.0003
    report.target("empty run (`--exact nothing`) vs a bare program of ours",
                  f"{ms(times['empty'])} vs {ms(times['bare_program'])}", "≤ bare program + 0.3 ms",
                  times["empty"] <= start_allowed)

    # A run's share of a case: its wall less its own start and end and less the tool run
    # alone; the floor's share is the same difference for the case's work done bare.
    # Each share is taken round by round, from runs a few milliseconds apart, and its median
    # over the rounds reported: a slower stretch of the host or a round's own start then adds
    # to a run and to what is taken off it alike.
    def share(wall, empty, tool):
        return statistics.median(a - b - c for a, b, c in
                                 zip(runs_of[wall], runs_of[empty], runs_of[tool]))

    one_share = share("one", "empty", "stdin")
    all_share = share("suite", "empty", slowest_name)
    bare_share = share("bare", "bare_empty", "stdin")
    bare3_share = share("bare3", "bare_empty", "stdin")
    report.target("one case (stdin): the suite's share vs the floor's share",
                  f"{ms(one_share)} vs {ms(bare_share)}", "≤ floor's share + 0.3 ms",
                  one_share <= bare_share + 0.0003)
    report.target("three cases: the suite's share vs the three-at-once floor's share",
                  f"{ms(all_share)} vs {ms(bare3_share)}", "≤ floor's share + 0.3 ms",
                  all_share <= bare3_share + 0.0003)

    def share_row(what, wall, empty, tool, share):
        return (what, ms(wall), ms(wall - empty), ms(tool), ms(share))

    overhead_rows = [
        ("empty run (`--exact nothing`)", ms(times["empty"]), "", "", ""),
        ("bare program of ours (`bench_bare_program`)", ms(times["bare_program"]), "", "", ""),
        share_row("one case (`stdin_body_accepted`)", times["one"], times["empty"],
                  times["stdin"], one_share),
        share_row("three cases", times["suite"], times["empty"], slowest, all_share),
        # The same work with nothing of ours around it: what a case cannot cost less than here.
        share_row("floor: one case's work bare (`bench_bare_case`)", times["bare"],
                  times["bare_empty"], times["stdin"], bare_share),
        share_row("floor: three such at once (`BARE_CASES=3`)", times["bare3"],
                  times["bare_empty"], times["stdin"], bare3_share),
    ]

    report.section("Suite against its tool runs",
                   ("tool", "suite (3 cases)", "slowest single tool run", "ratio",
                    "allowed (1.15 × + 5 ms)"), rows)
    report.section("The suite's own cost around the stand-in jex",
                   ("run", "wall", "− its empty run", "the tool alone", "= its share"),
                   overhead_rows,
                   "A run's share is its wall less the same program's empty run (the floor's: "
                   "`bench_bare_case` with no arguments) and less the tool alone: the same "
                   "command line run on its own in a home like the case's; for three cases the "
                   "slowest of the three. The floor does a case's work with system calls only: a "
                   "thread, the home made, the tool run with three pipes, the home removed; its "
                   "three run the stdin case's tool each. The bare program does nothing and is "
                   "linked as the suite is. All of these are timed in one comparison, "
                   f"{4 * settings.rounds * settings.runs} runs each, the commands taking "
                   "turns run by run in an order that turns by one every round. A share is "
                   "taken within each round, from that round's runs, and its median over the "
                   "rounds shown: it need not be the difference of the medians beside it.")


def find_peers(bins, source):
    """The peers' commands by name, and for each peer that cannot run here, why."""
    peers = source / "bench" / "peers"
    found, missing = {}, {}
    # Debian's pytest runs under the system's Python, whatever `python3` on the path is.
    pytest = shutil.which("pytest-3") or shutil.which("pytest")
    if pytest and subprocess.run([pytest, "--version"], capture_output=True).returncode == 0:
        found["pytest"] = [pytest, "-q", str(peers / "test_intake.py")]
    else:
        missing["pytest"] = "no working pytest-3 or pytest (Debian: python3-pytest)"
    bats = shutil.which("bats")
    version = subprocess.run([bats, "--version"], capture_output=True, text=True) if bats else None
    numbers = re.search(r"(\d+)\.(\d+)", version.stdout) if version else None
    # `run --separate-stderr` came with 1.5.
    if numbers and (int(numbers.group(1)), int(numbers.group(2))) >= (1, 5):
        found["Bats"] = [bats, str(peers / "intake.bats")]
    else:
        missing["Bats"] = "no bats 1.5 or later (Debian: bats)"
    gtest = bins / "bench_peer_gtest"
    if gtest.exists():
        found["GoogleTest"] = [str(gtest)]
    else:
        missing["GoogleTest"] = f"{gtest} not built (libgtest-dev)"
    return found, missing


def peers_on_intake_cases(settings, report, bins, source, work):
    suite, jex = bins / "intake_suite", bins / "jex"
    found, missing = find_peers(bins, source)
    for name, why in missing.items():
        print(f"bench: peer missing: {name}: {why}", file=sys.stderr)
    env = clean_environment()
    env.update({"INTAKE_BIN_jex": str(jex), "PEER_JEX": str(jex),
                # Compiled Python kept in the scratch directory, as a user's own tree keeps it.
                "PYTHONPYCACHEPREFIX": str(work / "pycache")})
    env.pop("PYTHONDONTWRITEBYTECODE", None)
    commands = [("suite", command(suite))]
    for name, words in found.items():
        if name == "pytest":
            # Its cache in the scratch directory too, not in the source tree.
            words = words + ["-o", f"cache_dir={work / 'pytest-cache'}"]
        commands.append((name, command(*words)))
    # Each must pass before it is timed: a peer that fails early would be timed on less work.
    for name, line in commands:
        done = subprocess.run(shlex.split(line), env=env, capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit(f"run_bench: {name} does not pass the intake cases:\n{done.stdout}"
                     f"{done.stderr}")
    times = hyperfine(settings, work, commands, env)

    rows = [("intake_suite (3 cases on default threads)", ms(times["suite"]), "1.00")]
    for name in ("pytest", "Bats", "GoogleTest"):
        if name in times:
            rows.append((name, ms(times[name]), f"{times[name] / times['suite']:.2f}"))
        else:
            rows.append((name, "missing: " + missing[name], ""))
    peer_times = {name: t for name, t in times.items() if name != "suite"}
    if peer_times:
        fastest = min(peer_times, key=peer_times.get)
        ratio = times["suite"] / peer_times[fastest]
        figure = f"{ratio:.2f} × {fastest} ({ms(times['suite'])} vs {ms(peer_times[fastest])})"
    else:
        fastest, ratio, figure = None, float("inf"), "no peer"
    if missing:
        figure += "; missing: " + ", ".join(missing)
    report.target("the three intake cases: suite wall vs the fastest peer", figure,
                  "≤ 1.00, every peer measured", ratio <= 1.0 and not missing)
    report.section("The intake cases written with the tools users pick instead",
                   ("program", "wall", "× the suite's wall"), rows,
                   "Each peer builds the same home, runs the same stand-in jex with the same "
                   "arguments, environment and standard input and judges the same markers "
                   "(bench/peers/), as its users write it: pytest with tmp_path (so its home is "
                   "named as pytest names it) and subprocess, "
                   "Bats with mktemp and `run --separate-stderr`, GoogleTest with mkdtemp and a "
                   "small spawn helper. Each runs its cases one after another, as it does by "
                   f"default; every program is timed {settings.rounds} × {settings.runs} times in "
                   "one comparison.")


def tool_runs_at_scale(settings, report, bins, source, work, cores):
    scale, jex, bare = bins / "bench_scale_cases", bins / "jex", bins / "bench_bare_case"
    shell_side = source / "bench" / "scale_homes.sh"
    counts = (100, 1000, 10000)
    suite_tmp, shell_dir, xargs_dir = work / "scale-suite", work / "scale-shell", work / "scale-xargs"
    suite_tmp.mkdir(exist_ok=True)
    env = clean_environment()
    # The suite's homes beside the shell's, on the same file system.
    env.update({"INTAKE_BIN_jex": str(jex), "TMPDIR": str(suite_tmp)})

    def jobs(count):
        # The floor: the same cases' work done bare on as many threads, each case making,
        # writing and removing its home with system calls only.
        floor = command("env", f"BARE_CASES={count}", f"BARE_THREADS={cores}",
                        "BARE_MESSAGE_FILE=1", bare, jex, "new-alarm", "test-id", "+1h")
        return [("suite", command(scale)),
                ("floor", floor),
                ("shell", command(shell_side, count, shell_dir, jex, cores)),
                ("xargs", command("xargs", "-r", "-a", xargs_dir / "commands", "-P", cores, "-L",
                                  "1", "env"))]

    def prepare(count):
        # Every side starts with what earlier runs wrote already written out; the homes xargs
        # alone runs in are made before its timed run.
        synced = command("sync", "-f", work)
        homes = command(shell_side, count, xargs_dir, jex)
        return {"suite": synced, "floor": synced, "shell": synced,
                "xargs": command("sh", "-c", f"{homes} && {synced}")}

    env["BENCH_CASES"] = "0"
    empty = hyperfine(settings, work, jobs(0), env, prepare=prepare(0),
                      interleave=True)

    rows = []
    per_case = {}
    floor_per_case = {}
    shell_per_case = {}
    xargs_per_case = {}
    peaks = {}
    for count in counts:
        env["BENCH_CASES"] = str(count)
        slow = count >= 10000
        times = hyperfine(settings, work, jobs(count), env,
                          runs=settings.slow_runs if slow else settings.runs,
                          prepare=prepare(count), interleave=True)
        # Against the tool runs alone: the homes the suite makes within its run are made
        # before xargs's.
        ratio = times["suite"] / times["xargs"]
        report.target(f"{count} tool runs: suite wall vs xargs -P {cores}",
                      f"{ratio:.2f} × ({ms(times['suite'])} vs {ms(times['xargs'])}; the shell's "
                      f"whole job {ms(times['shell'])})", "≤ 1.10", ratio <= 1.10)
        per_case[count] = (times["suite"] - empty["suite"]) / count
        floor_per_case[count] = (times["floor"] - empty["floor"]) / count
        shell_per_case[count] = (times["shell"] - empty["shell"]) / count
        xargs_per_case[count] = (times["xargs"] - empty["xargs"]) / count
        peaks[count] = peak_rss_kib(settings, [scale], env, repeats=1 if count >= 10000 else None)
        rows.append((f"{count}", ms(times["suite"]), ms(times["floor"]), ms(times["xargs"]),
                     f"{ratio:.2f}", ms(times["shell"]), us(per_case[count]),
                     us(floor_per_case[count]), us(xargs_per_case[count]),
                     us(shell_per_case[count]),
                     f"{peaks[count] / 1024:.1f} MiB"))
    shutil.rmtree(xargs_dir, ignore_errors=True)
    shutil.rmtree(shell_dir, ignore_errors=True)
    # What the largest table costs to hold with no case run: the part of the peak that is the
    # program's own table, not the run's.
    table_only = peak_rss_kib(settings, [scale, "--exact", "nothing"], env)
    first, last = counts[0], counts[-1]
    growth = per_case[last] / per_case[first]
    floor_growth = floor_per_case[last] / floor_per_case[first]
    shell_growth = shell_per_case[last] / shell_per_case[first]
    # The tool runs alone grow too: ext4 skips the inodes of files removed within the last
    # minute when it looks for a free one, so every file made costs more the more were removed
    # shortly before; the suite's side makes and removes a home's nine each case, which no
    # runner avoids.
    xargs_growth = xargs_per_case[last] / xargs_per_case[first]
    # Where the floor's own cost per case grows by more than the target allows, the target
    # lies below that floor: the suite's growth is then held to the floor's.
    below_floor = floor_growth > 1.10
    report.target(f"cost per case at {last} vs at {first} tool runs",
                  f"{growth:.2f} × ({us(per_case[last])} vs {us(per_case[first])}); the floor's "
                  f"{floor_growth:.2f} × ({us(floor_per_case[last])} vs "
                  f"{us(floor_per_case[first])}), xargs's {xargs_growth:.2f} ×, the shell's "
                  f"{shell_growth:.2f} ×" + ("; the target lies below the floor's growth"
                                             if below_floor else ""),
                  "≤ 1.10, or ≤ 1.10 × the floor's growth where that is larger",
                  growth <= 1.10 * max(1.0, floor_growth))
    report.target(f"peak memory of {last} tool runs",
                  f"{peaks[last] / 1024:.1f} MiB (at {first}: {peaks[first] / 1024:.1f} MiB; "
                  f"{(peaks[last] - peaks[first]) / (last - first):.2f} KiB more per case)",
                  "≤ 16 MiB", peaks[last] <= 16 * 1024)
    report.section("Tool runs at scale",
                   ("cases", "suite wall", "floor wall", f"xargs -P {cores} wall",
                    "suite ÷ xargs", "the shell's whole job", "suite per case", "floor per case",
                    "xargs per case", "shell per case", "suite peak memory"),
                   rows,
                   "The suite's side is `bench_scale_cases`: N copies of the suite's message-file "
                   "case on the runner's default threads, each making, writing and removing its "
                   "home. The floor is `bench_bare_case` doing the same N cases' work on as "
                   f"many threads ({cores}) with system calls only: each makes a home of the "
                   "same shape with its message file, runs the tool with three pipes and removes "
                   "the home. xargs runs the same N tool commands through `env` (which sets each "
                   "home's variables: one exec more per tool run) in homes a shell made before "
                   "its timed run (bench/scale_homes.sh). The shell's whole job does all the "
                   "suite's side does, as a shell user scripts it: it makes the N homes with one "
                   "mkdir and its own printf, runs that xargs and removes the homes with one rm. "
                   "Before every timed run what earlier runs wrote is written out (`sync -f`). "
                   "At every N the sides take turns, one run each per round in an order that "
                   f"turns by one every round ({settings.rounds * settings.runs} rounds, "
                   f"{settings.rounds * settings.slow_runs} at {last}), so that a slower minute "
                   "of the host falls on every side alike. "
                   "Per case: (wall − wall with 0 cases) / N, for xargs too. Peak memory: the "
                   f"largest resident set of a run (of one run at {last}); the {last}-case table "
                   f"alone, no case run (`--exact nothing`): {table_only / 1024:.1f} MiB.")


def thread_per_case(settings, report, bins, work):
    runner, floor = bins / "bench_many_cases", bins / "bench_thread_floor"
    count = 10000
    stack = 2 * MIB
    env = clean_environment()
    env["INTAKE_ENABLE_UNSTABLE"] = "1"
    formats = {
        "pretty": [],
        "terse": ["--format", "terse"],
        "json": ["-Z", "unstable-options", "--format", "json"],
    }
    commands = [("floor", command(floor, count, stack))]
    for name, flags in formats.items():
        commands.append((f"{name}/1", command(runner, "--test-threads", "1", *flags)))
        commands.append((f"{name}/default", command(runner, *flags)))
    env["BENCH_CASES"] = str(count)
    full = hyperfine(settings, work, commands, env)
    # The programs' own start and end, taken off so that what remains is the cost per case.
    empty_commands = [("floor", command(floor, 0, stack))] + [
        (f"{name}/1", command(runner, "--test-threads", "1", *flags))
        for name, flags in formats.items()]
    env["BENCH_CASES"] = "0"
    empty = hyperfine(settings, work, empty_commands, env)

    floor_per_case = (full["floor"] - empty["floor"]) / count
    rows = [("bare create and join", "1", ms(full["floor"]), us(floor_per_case), "1.00")]
    for name in formats:
        per_case = {}
        for threads in ("1", "default"):
            key = f"{name}/{threads}"
            per_case[threads] = (full[key] - empty[f"{name}/1"]) / count
            ratio = per_case[threads] / floor_per_case
            rows.append((name, threads, ms(full[key]), us(per_case[threads]), f"{ratio:.2f}"))
            report.target(f"{count} trivial cases, {name}, {threads} thread(s): per case vs floor",
                          f"{us(per_case[threads])} = {ratio:.2f} × {us(floor_per_case)}",
                          "≤ 1.5", ratio <= 1.5)
            if threads == "default":
                # Spread over the cores, a case costs the run far less than a thread made and
                # joined one after another.
                report.target(f"{count} trivial cases, {name}, default threads: per case vs floor, "
                              "spread", f"{ratio:.2f} × floor", "≤ 0.5", ratio <= 0.5)
        speed = per_case["default"] / per_case["1"]
        report.target(f"{count} trivial cases, {name}: default threads vs 1 thread",
                      f"{speed:.2f} × the time of 1 thread", "≤ 1.00 (not slower)", speed <= 1.0)
    report.section(f"{count} trivial cases against a thread per case",
                   ("format", "threads", "wall", "per case", "× floor"), rows,
                   f"Per case: (wall − wall of the same program with 0 cases) / {count}. The floor "
                   f"creates and joins {count} threads of {stack // MIB} MiB stack one after "
                   "another.")


def sleeping_cases(settings, report, bins, work, cores):
    runner, gtest = bins / "bench_many_cases", bins / "bench_sleeping_tests"
    env = clean_environment()
    env.update({"BENCH_CASES": "1000", "BENCH_CASE_SLEEP_MS": "2"})
    times = hyperfine(settings, work, [
        ("runner", command(runner)),
        ("gtest", command(gtest)),
    ], env, runs=settings.slow_runs)
    threads = cores  # the runner's default thread count is the processor count
    speedup = times["gtest"] / times["runner"]
    wanted = 0.8 * min(cores, threads)
    report.target("1000 cases of 2 ms: speed-up of default threads over GoogleTest",
                  f"{speedup:.2f} ×", f"≥ 0.8 × min({cores}, {threads}) = {wanted:.1f}",
                  speedup >= wanted)
    report.section("1000 cases sleeping 2 ms each",
                   ("program", "wall", "speed-up"),
                   [("GoogleTest, one after another", ms(times["gtest"]), "1.00"),
                    (f"runner, default threads ({threads})", ms(times["runner"]),
                     f"{speedup:.2f}")])


# ---- micro-benchmarks ----------------------------------------------------------------------

def micro(settings, report, bins, work):
    out = work / "micro.json"
    subprocess.run([str(bins / "bench_micro"), "--benchmark_format=json",
                    f"--benchmark_out={out}", "--benchmark_out_format=json",
                    f"--benchmark_repetitions={settings.micro_repetitions}",
                    "--benchmark_enable_random_interleaving=true",
                    "--benchmark_report_aggregates_only=true"],
                   check=True, stdout=subprocess.DEVNULL)
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    median = {}
    paired = {}
    benchmarks = json.loads(out.read_text())["benchmarks"]
    for b in benchmarks:
        if b.get("aggregate_name") != "median":
            continue
        name = b["run_name"].split("/")[0]
        median[name] = b["real_time"] * scale[b["time_unit"]]
        if "ratio" in b:
            paired[name] = (b["subject_s"], b["baseline_s"], b["ratio"])
    skipped = sorted({b["run_name"].split("/")[0] for b in benchmarks if b.get("error_occurred")})

    def t(name):
        return median[name]

    rows = []
    subject, baseline, ratio = paired["BM_ToolRun_Trivial_VsBareSpawn"]
    rows.append(("one run of a trivial static tool", us(subject), "bare spawn, 3 pipes, wait",
                 us(baseline), f"{ratio:.2f} × time"))
    report.target("one tool run vs bare spawn-pipes-wait", f"{ratio:.2f} × time", "≤ 1.1",
                  ratio <= 1.1)

    subject, baseline, ratio = paired["BM_Stderr256MiB_VsKeepingLoop"]
    rows.append(("256 MiB of standard error through the tool run", f"{256 / subject:.0f} MiB/s",
                 "bare read loop keeping the bytes, 64 KiB buffer", f"{256 / baseline:.0f} MiB/s",
                 f"{1 / ratio:.2f} × throughput"))
    report.target("standard-error capture vs bare read loop", f"{1 / ratio:.2f} × throughput",
                  "≥ 0.9", 1 / ratio >= 0.9)
    # What the pipe gives when nothing is kept: the gap to it is the cost of storing the bytes
    # (fresh pages for the growing string), which no reader that keeps them avoids.
    subject, baseline, ratio = paired["BM_Stderr256MiB_VsDroppingLoop"]
    rows.append(("(the same, against a read loop that drops the bytes)", f"{256 / subject:.0f} MiB/s",
                 "bare read loop, bytes dropped", f"{256 / baseline:.0f} MiB/s",
                 f"{1 / ratio:.2f} × throughput"))

    subject, baseline, ratio = paired["BM_Capture100MiB_VsFileWrite"]
    rows.append(("100 MiB printed by a case, captured", f"{100 / subject:.0f} MiB/s",
                 "written to a file, same 4 KiB pieces", f"{100 / baseline:.0f} MiB/s",
                 f"{1 / ratio:.2f} × throughput"))
    report.target("capture of a case's printing vs writing to a file",
                  f"{1 / ratio:.2f} × throughput", "≥ 0.5", 1 / ratio >= 0.5)

    copy = t("BM_Copy_1MiB")
    for name, what in (("BM_DecodeLossy_1MiB", "lossy UTF-8 decoding (with ill-formed bytes)"),
                       ("BM_DecodeLossy_Valid1MiB", "lossy UTF-8 decoding (valid input)"),
                       ("BM_JsonEscape_1MiB", "JSON escaping"),
                       ("BM_XmlCdata_1MiB", "CDATA transformation")):
        rows.append((f"{what}, per MiB", us(t(name)), "memcpy of 1 MiB", us(copy),
                     f"{t(name) / copy:.0f} × time"))

    cases = t("BM_Copy_10000Cases")
    for name, what in (("BM_Select_10000Cases_All", "selection of 10,000 cases, no filter"),
                       ("BM_Select_10000Cases_Filtered", "selection of 10,000 cases, 3 filters, 1 skip"),
                       ("BM_Shuffle_10000Cases", "shuffle of 10,000 cases")):
        rows.append((what, us(t(name)), "copy of the 10,000-case table", us(cases),
                     f"{t(name) / cases:.2f} × time"))
    rows.append(("option scan of a 15-word command line", us(t("BM_OptionScan")), "", "", ""))
    if "BM_Terminfo_Load" in median:
        rows.append(("loading xterm-256color", us(t("BM_Terminfo_Load")),
                     "reading its bytes", us(t("BM_Terminfo_ReadBytes")),
                     f"{t('BM_Terminfo_Load') / t('BM_Terminfo_ReadBytes'):.1f} × time"))
        rows.append(("expanding setaf with one colour", us(t("BM_Terminfo_ExpandSetaf")),
                     "", "", ""))
    note = ("Medians of repetitions run in random order. The first four rows time the measured "
            "code and its baseline by turns within one benchmark, so that both see the same load.")
    if skipped:
        note += " Skipped (nothing to measure on this machine): " + ", ".join(skipped) + "."
    report.section("Micro-benchmarks", ("measure", "figure", "baseline", "baseline figure",
                                        "ratio"), rows, note)


# ---- memory --------------------------------------------------------------------------------

def memory(settings, report, bins):
    suite = bins / "intake_suite"
    env = clean_environment()
    env["INTAKE_BIN_jex"] = str(bins / "jex")
    plain = peak_rss_kib(settings, [suite], env)
    report.target("peak memory of a suite run", f"{plain / 1024:.1f} MiB", "≤ 12 MiB",
                  plain <= 12 * 1024)

    flood = 64 * MIB
    env = clean_environment()
    env.update({"INTAKE_BIN_jex": str(bins / "fake_tool"), "FAKE_TOOL_STDERR_BYTES": str(flood),
                "FAKE_TOOL_STDERR": "jex: NEW-ALARM-SCHEDULED\\n"})
    flooded = peak_rss_kib(settings, [suite, "--exact", "stdin_body_accepted"], env)
    ratio = flooded * 1024 / flood
    report.target("peak memory with 64 MiB of tool standard error",
                  f"{flooded / 1024:.1f} MiB = {ratio:.2f} × 64 MiB", "≤ 2.5 × 64 MiB",
                  ratio <= 2.5)

    # The bytes a run captures, the tool's closing line included, against what they may cost.
    def against_capture(what, peak_kib, cases):
        captured = cases * (flood + len("jex: NEW-ALARM-SCHEDULED\n"))
        limit = 1.25 * captured + 8 * MIB
        report.target(what, f"{peak_kib / 1024:.1f} MiB = {peak_kib * 1024 / captured:.2f} × "
                      f"{captured / MIB:.0f} MiB captured",
                      f"≤ 1.25 × captured + 8 MiB = {limit / MIB:.0f} MiB",
                      peak_kib * 1024 <= limit)

    against_capture("peak memory with 64 MiB of tool standard error per case (1 case)",
                    flooded, 1)
    # The same case failing: its message, its notice and the report carry the 64 MiB on.
    failing_env = dict(env, FAKE_TOOL_EXIT="1")
    failing = peak_rss_kib(settings, [suite, "--exact", "stdin_body_accepted"], failing_env)
    against_capture("peak memory with 64 MiB of tool standard error per case (1 failing case)",
                    failing, 1)
    flooded_all = peak_rss_kib(settings, [suite], env)
    against_capture("peak memory with 64 MiB of tool standard error per case (3 cases)",
                    flooded_all, 3)
    report.section("Peak memory", ("run", "peak resident set"), [
        ("suite, three cases against the stand-in jex", f"{plain / 1024:.1f} MiB"),
        ("suite, one case whose tool writes 64 MiB to standard error",
         f"{flooded / 1024:.1f} MiB ({ratio:.2f} × 64 MiB)"),
        ("suite, the same case failing (its tool exits with 1)",
         f"{failing / 1024:.1f} MiB ({failing * 1024 / flood:.2f} × 64 MiB)"),
        ("suite, three cases whose tools each write 64 MiB to standard error",
         f"{flooded_all / 1024:.1f} MiB ({flooded_all * 1024 / (3 * flood):.2f} × 3 × 64 MiB)"),
    ], f"The largest of {settings.memory_repeats} runs of /usr/bin/time -v; it covers the tool "
       "processes the suite waited for, too. Of the three flooded cases one fails by design "
       "(its tool exits with 0), so its failure message holds the 64 MiB as well.")


# ---- the results ---------------------------------------------------------------------------

EARLIER = "## Earlier runs"
KEPT = "\n## Measured by hand\n"


def earlier_runs(previous):
    """The history the results file keeps: the previous file's own run (its header lines and
    its targets) put first, then the runs that file already kept, as they were."""
    if not previous:
        return []
    current, _, kept = previous.partition("\n" + EARLIER + "\n")
    lines = current.splitlines()
    first_section = next((i for i, line in enumerate(lines) if line.startswith("## ")), len(lines))
    header = [line for line in lines[:first_section] if line.startswith("- ")]
    start = next((i for i, line in enumerate(lines) if line.startswith("## Targets")), None)
    entry = []
    if start is not None:
        end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("## ")),
                   len(lines))
        date = next((line[len("- date: "):] for line in header if line.startswith("- date: ")),
                    "an earlier run")
        entry = [f"### {date}", ""] + [line for line in header if not line.startswith("- date: ")]
        entry += ["", lines[start][3:]] + lines[start + 1:end]
        while entry and not entry[-1].strip():
            entry.pop()
    older = kept.strip("\n").splitlines()
    # The note under the heading is written afresh each time.
    older = older[2:] if older and older[0].startswith("Every earlier") else older
    if not entry and not older:
        return []
    body = entry + ([""] if entry and older else []) + older
    return ["", EARLIER, "", "Every earlier run's targets, newest first, as that run wrote "
            "them (the rows named as they were then).", ""] + body


def git_revision(source):
    try:
        done = subprocess.run(["git", "-C", str(source), "describe", "--always", "--dirty"],
                              capture_output=True, text=True, check=True)
        return done.stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) != 2:
        sys.exit(__doc__)
    settings = Settings("--quick" in sys.argv[1:])
    # --only=WORD,WORD runs the steps whose names hold one of the words and prints their
    # table without writing the results file.
    only = [w for a in sys.argv[1:] if a.startswith("--only=") for w in a[7:].split(",") if w]
    build, results = Path(args[0]).resolve(), Path(args[1])
    bins = build / "bin"
    source = Path(__file__).resolve().parent.parent
    cores = len(os.sched_getaffinity(0))
    started = datetime.datetime.now().astimezone()
    load = os.getloadavg()
    # Each full run keeps the rows of the runs before it.
    previous = results.read_text() if results.exists() and not only else ""

    report = Report()
    with tempfile.TemporaryDirectory(prefix="intake-bench-") as scratch:
        work = Path(scratch)
        steps = (("suite against its tool runs", lambda: suite_against_tool(settings, report, bins, work)),
                 ("peers on the intake cases",
                  lambda: peers_on_intake_cases(settings, report, bins, source, work)),
                 ("scale with tool runs",
                  lambda: tool_runs_at_scale(settings, report, bins, source, work, cores)),
                 ("10,000 trivial cases", lambda: thread_per_case(settings, report, bins, work)),
                 ("1,000 sleeping cases", lambda: sleeping_cases(settings, report, bins, work, cores)),
                 ("micro-benchmarks", lambda: micro(settings, report, bins, work)),
                 ("peak memory", lambda: memory(settings, report, bins)))
        for name, step in steps:
            if only and not any(word in name for word in only):
                continue
            print(f"bench: {name} ...", file=sys.stderr, flush=True)
            step()

    met = sum(1 for t in report.targets if t[3] == "yes")
    end_load = os.getloadavg()
    text = [
        "# Benchmark results",
        "",
        "Written by `make bench`; every figure that matters is a ratio against a baseline "
        "measured in the same run.",
        "",
        f"- date: {started:%Y-%m-%d %H:%M %Z}",
        f"- cores: {cores} (processors available to the run; the runner's default thread count)",
        f"- machine: {platform.system()} {platform.release()}, {platform.machine()}; "
        f"load average at start {load[0]:.1f} / {load[1]:.1f} / {load[2]:.1f}, "
        f"at end {end_load[0]:.1f} / {end_load[1]:.1f} / {end_load[2]:.1f}",
        f"- TERM: {os.environ.get('TERM') or '(unset)'} (a run reads that terminal's "
        "description only when it colours its output, which none of these does)",
        f"- source: {git_revision(source)}; build: {build.name} "
        f"({'quick' if '--quick' in sys.argv else 'full'} run)",
        "",
        f"## Targets: {met} of {len(report.targets)} met",
        "",
        table(("measure", "figure", "target", "met"), report.targets),
    ]
    for title, header, rows, note in report.sections:
        text += ["", f"## {title}", "", table(header, rows)]
        if note:
            text += ["", note]
    print("\n".join(text + [""]))
    if not only:
        # Figures measured by hand (a build's wall time, say) stay, between the generated part
        # and the history.
        if KEPT in previous:
            kept = previous[previous.index(KEPT) + 1:].partition("\n" + EARLIER + "\n")[0]
            text += [""] + kept.rstrip("\n").splitlines()
        text += earlier_runs(previous)
        text.append("")
        results.write_text("\n".join(text))


if __name__ == "__main__":
    main()
