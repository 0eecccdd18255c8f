# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

"""Times the commands that bench/run sets against each other and prints its table.

usage: python3 bench/time_runs.py ROUNDS JUDGE COMMAND...

Each COMMAND is five or more arguments: NAME LABEL SIZE INSTRUCTIONS ARGC
followed by the ARGC words of its argument vector, the first an absolute path.
The argument vectors arrive as bash had them, so a path with spaces (or any
other character) in it stays one argument. The first command is the one the
others are measured against. With JUDGE 1, exits 1 if the musl build misses a
goal (a goal of time only when the middle half of the rounds misses it); with
0, the goals are only shown.
"""

import os
import statistics
import sys
import time

DEVNULL_AS_STDOUT = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]


def parse_commands(words):
    """The commands as dictionaries, in the order given."""
    commands = []
    while words:
        name, label, size, instructions, argc, *words = words
        argc = int(argc)
        commands.append({"name": name, "label": label, "size": int(size),
                         "instructions": int(instructions), "argv": words[:argc]})
        words = words[argc:]
    return commands


def spawn(argv):
    """Wall time in seconds and minor page faults of one run."""
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=DEVNULL_AS_STDOUT)
    _, status, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"bench/run: {argv[0]} failed")
    return elapsed, usage.ru_minflt


def quartiles(values):
    """The lower quartile, the median and the upper quartile."""
    return statistics.quantiles(values, n=4, method="inclusive")


def main():
    rounds, judge = int(sys.argv[1]), sys.argv[2] == "1"
    commands = parse_commands(sys.argv[3:])

    # Every round runs each command once, in an order that turns by one each
    # round, so that each is timed beside the others throughout.
    times = {c["name"]: [] for c in commands}
    faults = {c["name"]: [] for c in commands}
    for r in range(rounds):
        turn = r % len(commands)
        for command in commands[turn:] + commands[:turn]:
            elapsed, minflt = spawn(command["argv"])
            times[command["name"]].append(elapsed)
            faults[command["name"]].append(minflt)

    # A ratio is taken within each round, between runs made side by side, and
    # its spread is that of the rounds: the machine's load moves both runs of
    # a round together, and the spread says how much it moved them apart.
    base = commands[0]["name"]

    def ratios(name, to=base):
        return [t / b for t, b in zip(times[name], times[to])]

    median = {name: statistics.median(t) for name, t in times.items()}
    median_faults = {name: statistics.median(f) for name, f in faults.items()}
    size = {c["name"]: c["size"] for c in commands}
    print(f"| command | instructions | minor faults | stripped size | median wall time "
          f"| × {base}, median of the rounds | middle half of the rounds |")
    print("|---|---:|---:|---:|---:|---:|---|")
    for c in commands:
        name = c["name"]
        low, middle, high = quartiles(ratios(name))
        spread = "" if name == base else f"{low:.2f} to {high:.2f}"
        if name != base and low < 1.00:
            spread += f", within noise of the {base}"
        print(f"| {c['label']} | {c['instructions']:,} | {median_faults[name]:.0f} "
              f"| {size[name] / 1024:.0f} KiB | {median[name] * 1e3:.3f} ms | {middle:.2f} | {spread} |")

    # The default build is reported, not judged. A goal of time is met when
    # the middle half of the rounds meets it, missed when that half misses
    # it, and within noise of it otherwise, which does not fail the run.
    def timed(goal, values, limit):
        low, middle, high = quartiles(values)
        text = f"{goal}: {middle:.2f} ({low:.2f} to {high:.2f})"
        if high <= limit:
            return text, "met"
        if low > limit:
            return text, "MISSED"
        return text, "within noise of the goal"

    def counted(goal, met):
        return goal, "met" if met else "MISSED"

    goals = [
        counted(f"≤ 30 minor faults per run: {median_faults['musl']:.0f}", median_faults["musl"] <= 30),
        counted(f"≤ 64 KiB stripped: {size['musl'] / 1024:.0f} KiB", size["musl"] <= 64 * 1024),
        timed(f"wall time ≤ 1.15 × {base}", ratios("musl"), 1.15),
    ]
    for peer in ("awk", "python", "sh"):
        goals.append(timed(f"ahead of the {peer} peer, × its time", ratios("musl", peer), 1.00))
    print()
    for goal, verdict in goals:
        print(f"static musl build, {goal}: {verdict}")
    return 1 if judge and any(verdict == "MISSED" for _, verdict in goals) else 0


if __name__ == "__main__":
    sys.exit(main())
