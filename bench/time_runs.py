"""Times the commands that bench/run sets against each other and prints its table.

usage: python3 bench/time_runs.py ROUNDS JUDGE COMMAND...

Each COMMAND is five or more arguments: NAME LABEL SIZE INSTRUCTIONS ARGC
followed by the ARGC words of its argument vector, the first an absolute path.
The argument vectors arrive as bash had them, so a path with spaces (or any
other character) in it stays one argument. The first command is the one the
others are measured against. With JUDGE 1, exits 1 if the musl build misses a
goal; with 0, the goals are only shown.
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

    median = {name: statistics.median(t) for name, t in times.items()}
    median_faults = {name: statistics.median(f) for name, f in faults.items()}
    size = {c["name"]: c["size"] for c in commands}
    base = commands[0]["name"]
    print(f"| command | median wall time | × {base} | instructions | minor faults | stripped size |")
    print("|---|---:|---:|---:|---:|---:|")
    for c in commands:
        name = c["name"]
        print(f"| {c['label']} | {median[name] * 1e3:.3f} ms | {median[name] / median[base]:.2f} "
              f"| {c['instructions']:,} | {median_faults[name]:.0f} | {size[name] / 1024:.0f} KiB |")

    # The default build is reported, not judged.
    ratio = median["musl"] / median[base]
    goals = [
        (f"wall time ≤ 1.15 × {base}: {ratio:.2f}", ratio <= 1.15),
        (f"≤ 30 minor faults per run: {median_faults['musl']:.0f}", median_faults["musl"] <= 30),
        (f"≤ 64 KiB stripped: {size['musl'] / 1024:.0f} KiB", size["musl"] <= 64 * 1024),
        ("ahead of every peer", all(median["musl"] < median[p] for p in ("awk", "python", "sh"))),
    ]
    print()
    for goal, met in goals:
        print(f"static musl build, {goal}: {'met' if met else 'MISSED'}")
    return 1 if judge and not all(met for _, met in goals) else 0


if __name__ == "__main__":
    sys.exit(main())
