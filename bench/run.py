#!/usr/bin/env python3
"""Runs every benchmark in Velkaro, Python 3 and Lua 5.4 side by side and prints median times,
the ratios velkaro/python and velkaro/lua with their geometric means, and whether the result
lines agree. Also measures start-up of an empty script and the memory of a long-running loop."""
import math
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAMS = os.path.join(HERE, "programs")


def run_once(cmd, cwd):
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out, _ = proc.communicate()
    elapsed = time.perf_counter() - start
    return elapsed, out.decode(errors="replace").strip(), proc.returncode


def max_rss_kib(cmd, cwd):
    proc = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(proc.pid, 0)
    return usage.ru_maxrss


def median_time(cmd, runs):
    times, outputs = [], set()
    for _ in range(runs):
        elapsed, out, code = run_once(cmd, PROGRAMS)
        if code != 0:
            outputs.add(f"<exit {code}> {out}")
        else:
            outputs.add(out)
        times.append(elapsed)
    return statistics.median(times), outputs


def main():
    velkaro = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/velkaro")
    runs = int(os.environ.get("BENCH_RUNS", "3"))
    only = sys.argv[2:]
    names = sorted(f[:-4] for f in os.listdir(PROGRAMS) if f.endswith(".vkr"))
    if only:
        names = [n for n in names if n in only]
    print(f"{'benchmark':<14}{'velkaro':>10}{'python':>10}{'lua':>10}{'v/py':>8}{'v/lua':>8}  result")
    ratios_py, ratios_lua, mismatches = [], [], 0
    for name in names:
        tv, ov = median_time([velkaro, f"{name}.vkr"], runs)
        tp, op = median_time(["python3", f"{name}.py"], runs)
        tl, ol = median_time(["lua5.4", f"{name}.lua"], runs)
        agree = len(ov | op | ol) == 1
        mismatches += not agree
        ratios_py.append(tv / tp)
        ratios_lua.append(tv / tl)
        verdict = "agree" if agree else f"DIFFER: velkaro={sorted(ov)} python={sorted(op)} lua={sorted(ol)}"
        print(f"{name:<14}{tv:>10.3f}{tp:>10.3f}{tl:>10.3f}{tv / tp:>8.2f}{tv / tl:>8.2f}  {verdict}")
    if ratios_py:
        gpy = math.exp(sum(map(math.log, ratios_py)) / len(ratios_py))
        glua = math.exp(sum(map(math.log, ratios_lua)) / len(ratios_lua))
        print(f"{'geometric mean':<44}{gpy:>8.2f}{glua:>8.2f}")

    with tempfile.TemporaryDirectory() as tmp:
        empty = os.path.join(tmp, "empty.vkr")
        open(empty, "w").close()
        empty_lua = os.path.join(tmp, "empty.lua")
        open(empty_lua, "w").close()
        # Many runs: a start is short, and a single busy moment of the machine outweighs it.
        startup, _ = median_time([velkaro, empty], max(runs, 50))
        startup_lua, _ = median_time(["lua5.4", empty_lua], max(runs, 50))
        print(f"start-up and exit of an empty script: {startup * 1000:.1f} ms "
              f"(lua5.4: {startup_lua * 1000:.1f} ms, both timed from this script)")
        loop = os.path.join(tmp, "loop.vkr")
        with open(loop, "w") as f:
            # four actions per pass ("<", "while", "+", "=") plus the line ends
            f.write("i = 0\nwhile i < 2000000:\n    i = i + 1\n!print i\n")
        print(f"resident memory of a 10-million-action loop: {max_rss_kib([velkaro, loop], tmp) / 1024:.1f} MiB")
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
