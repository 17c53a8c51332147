#!/usr/bin/env python3
"""Runs every benchmark in Velkaro, Python 3 and Lua 5.4 side by side and prints the median
processor and wall times, the ratios velkaro/python and velkaro/lua of processor time with their
geometric means, and whether the result lines agree. Then the extra measurements: start-up of an
empty script, peak resident memory of the sieve and of a 10-million-iteration loop, and the time per
call of deep against shallow recursion. Ends with each target of the engine work and its figure.

    bench/run.py path/to/velkaro [NAME...]      BENCH_RUNS (default 3) sets the runs per program

Exits 1 when the three programs of a benchmark disagree, a program fails, or a measurement program
does not print what it must."""
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAMS = os.path.join(HERE, "programs")
# A run that takes longer than this much processor time is not repeated: one such run is already
# far above the noise of the machine, and the slowest programs would otherwise take minutes.
LONG_RUN_SECONDS = 10.0

# The memory measurement: ten million passes, with the counter printed so the count can be checked.
LOOP_ITERATIONS = 10_000_000
LOOP_PROGRAM = f"i = 0\nwhile i < {LOOP_ITERATIONS}:\n    i = i + 1\n!print i\n"

# The deep recursion measurement: the same function and the same number of calls, once as 100
# chains of 10,000 nested calls and once as 10,000 chains of 100.
RECURSION_CALLS = 1_000_000
RECURSION_PROGRAM = """func depth n:
    if n == 0:
        return 0
    return (!depth n - 1) + 1
total = 0
repeat {chains}:
    total = total + (!depth {levels})
!print total
"""


class Run:
    """One finished run of a program: processor time (user + system of the child and of the
    children it waited for), wall time, standard output and exit status."""

    def __init__(self, cmd, cwd):
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        with proc.stdout:
            out = proc.stdout.read()
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        self.wall = time.perf_counter() - start
        self.cpu = usage.ru_utime + usage.ru_stime
        self.output = out.decode(errors="replace").strip()
        self.code = proc.returncode

    def result(self):
        return self.output if self.code == 0 else f"<exit {self.code}> {self.output}"


class Measure:
    """Median processor and wall times of several runs of one program, and the set of results
    they printed (one element when every run printed the same)."""

    def __init__(self, runs):
        self.cpu = statistics.median(r.cpu for r in runs)
        self.wall = statistics.median(r.wall for r in runs)
        self.results = {r.result() for r in runs}
        self.count = len(runs)


def measure_side_by_side(cmds, runs, cwd):
    """Runs the commands in turns, so that a change in the machine's load touches them alike;
    a command whose run exceeds LONG_RUN_SECONDS is not run again."""
    done = [[] for _ in cmds]
    for turn in range(runs):
        for i, cmd in enumerate(cmds):
            if turn == 0 or done[i][0].cpu <= LONG_RUN_SECONDS:
                done[i].append(Run(cmd, cwd))
    return [Measure(d) for d in done]


def interpreter_path(name):
    """The interpreter's own executable: a version manager may put a script in front of it on the
    PATH, and that script's start would be counted with every run."""
    try:
        found = subprocess.run([name, "-c", "import sys; print(sys.executable)"], capture_output=True,
                               text=True).stdout.strip()
    except OSError:
        found = ""
    return found or name


PYTHON = interpreter_path("python3")


def geometric_mean(values):
    return math.exp(sum(map(math.log, values)) / len(values))


def version(cmd):
    """The first line an interpreter prints about its version, up to any copyright notice."""
    try:
        proc = subprocess.run(cmd, capture_output=True, text=True)
        return (proc.stdout + proc.stderr).strip().splitlines()[0].split("  ")[0]
    except (OSError, IndexError):
        return "unavailable"


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


def print_header(velkaro, runs):
    load = " ".join(f"{x:.1f}" for x in os.getloadavg())
    print(f"machine: {cpu_model()}, {os.cpu_count()} cores; load average at start {load}")
    print(f"date:    {time.strftime('%Y-%m-%d %H:%M %Z')}")
    print(f"velkaro: {velkaro}")
    print(f"python:  {version([PYTHON, '--version'])} ({PYTHON})")
    print(f"lua:     {version(['lua5.4', '-v'])}")
    print(f"runs:    median of {runs} per program, taken in turns "
          f"(a program whose run takes over {LONG_RUN_SECONDS:.0f} s of processor time runs once)")
    print()


def run_benchmarks(velkaro, names, runs):
    """Prints the table; gives the ratios velkaro/python and velkaro/lua by name and the number of
    benchmarks whose programs disagree or fail."""
    print(f"{'':<15}{'processor time (s)':^27}  {'ratios':^14}  {'wall time (s)':^24}")
    print(f"{'benchmark':<15}{'velkaro':>9}{'python':>9}{'lua':>9}  {'v/py':>6}{'v/lua':>8}  "
          f"{'velkaro':>8}{'python':>8}{'lua':>8}  result")
    ratios, bad = {}, 0
    for name in names:
        cmds = [[velkaro, name + ".vkr"], [PYTHON, name + ".py"], ["lua5.4", name + ".lua"]]
        v, p, l = measure_side_by_side(cmds, runs, PROGRAMS)
        results = v.results | p.results | l.results
        agree = len(results) == 1 and not next(iter(results)).startswith("<exit")
        bad += not agree
        ratios[name] = (v.cpu / p.cpu, v.cpu / l.cpu)
        verdict = "agree" if agree else \
            f"DIFFER: velkaro={sorted(v.results)} python={sorted(p.results)} lua={sorted(l.results)}"
        once = " (velkaro ran once)" if v.count < runs else ""
        print(f"{name:<15}{v.cpu:>9.3f}{p.cpu:>9.3f}{l.cpu:>9.3f}  {v.cpu / p.cpu:>6.2f}"
              f"{v.cpu / l.cpu:>8.2f}  {v.wall:>8.3f}{p.wall:>8.3f}{l.wall:>8.3f}  {verdict}{once}")
    if ratios:
        gpy = geometric_mean([r[0] for r in ratios.values()])
        glua = geometric_mean([r[1] for r in ratios.values()])
        print(f"{'geometric mean':<44}{gpy:>6.2f}{glua:>8.2f}")
    return ratios, bad


def peak_rss_mb(cmd, cwd):
    """Peak resident memory of a program in MB (10^6 bytes), its output and its exit status.
    A child forked from this script inherits the script's own peak (Linux keeps the larger of the
    peaks before and after exec), so the program is started by GNU time, a small process, and the
    peak it reports is taken; without it, the program's own high-water mark is sampled from /proc
    until it ends."""
    gnu_time = shutil.which("time")
    if gnu_time:
        with tempfile.NamedTemporaryFile("r") as report:
            proc = subprocess.run([gnu_time, "-f", "%M", "-o", report.name] + cmd, cwd=cwd,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            kib = int(report.read().split()[-1])
        return kib * 1024 / 1e6, proc.stdout.decode().strip(), proc.returncode
    proc = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    kib = 0
    while proc.poll() is None:
        try:
            with open(f"/proc/{proc.pid}/status") as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        kib = max(kib, int(line.split()[1]))
        except OSError:
            pass
        time.sleep(0.005)
    return kib * 1024 / 1e6, proc.stdout.read().decode().strip(), proc.returncode


def measure_startup(velkaro, runs, tmp):
    """Median wall time of starting and ending on an empty script, velkaro beside lua, over many
    runs: a start is short, and a single busy moment of the machine outweighs it. Gives the ratio
    velkaro/lua and velkaro's median processor time (taken off the recursion measurement)."""
    empty_vkr, empty_lua = (os.path.join(tmp, "empty" + ext) for ext in (".vkr", ".lua"))
    for path in (empty_vkr, empty_lua):
        open(path, "w").close()
    v, l = measure_side_by_side([[velkaro, empty_vkr], ["lua5.4", empty_lua]], max(runs, 50), tmp)
    print(f"start-up and exit of an empty script (wall, median of {v.count} runs): velkaro "
          f"{v.wall * 1000:.1f} ms, lua5.4 {l.wall * 1000:.1f} ms; velkaro/lua {v.wall / l.wall:.2f}")
    return v.wall / l.wall, v.cpu


def measure_memory(velkaro, tmp):
    """Peak resident memory of the sieve benchmark and of the 10-million-iteration loop; gives
    both in MB and whether both printed what they must."""
    sieve_mb, sieve_out, sieve_code = peak_rss_mb([velkaro, "sieve.vkr"], PROGRAMS)
    loop = os.path.join(tmp, "loop.vkr")
    with open(loop, "w") as f:
        f.write(LOOP_PROGRAM)
    loop_mb, loop_out, loop_code = peak_rss_mb([velkaro, loop], tmp)
    ok = sieve_code == 0 and loop_code == 0 and loop_out == str(LOOP_ITERATIONS)
    print(f"peak resident memory: sieve of 2,000,000 {sieve_mb:.1f} MB (printed {sieve_out}); "
          f"loop of {LOOP_ITERATIONS:,} iterations {loop_mb:.1f} MB (printed {loop_out})")
    if not ok:
        print("FAIL: a memory measurement program failed or the loop did not count "
              f"{LOOP_ITERATIONS:,} iterations")
    return sieve_mb, loop_mb, ok


def measure_recursion(velkaro, runs, tmp, startup_cpu):
    """Processor time per call at depth 10,000 and at depth 100, the same number of calls each,
    start-up taken off; gives their ratio and whether both printed the number of calls."""
    cmds, expected = [], str(RECURSION_CALLS)
    for levels in (10_000, 100):
        path = os.path.join(tmp, f"depth_{levels}.vkr")
        with open(path, "w") as f:
            f.write(RECURSION_PROGRAM.format(chains=RECURSION_CALLS // levels, levels=levels))
        cmds.append([velkaro, path])
    deep, shallow = measure_side_by_side(cmds, runs, tmp)
    ok = deep.results == {expected} and shallow.results == {expected}
    per_call = [max(m.cpu - startup_cpu, 0.0) / RECURSION_CALLS * 1e9 for m in (deep, shallow)]
    ratio = per_call[0] / per_call[1] if per_call[1] > 0 else float("inf")
    print(f"recursion, {RECURSION_CALLS:,} calls each: depth 10,000 {per_call[0]:.0f} ns per call, "
          f"depth 100 {per_call[1]:.0f} ns per call (processor time less start-up); ratio {ratio:.2f}")
    if not ok:
        print(f"FAIL: a recursion program did not print {expected}: "
              f"{sorted(deep.results)} {sorted(shallow.results)}")
    return ratio, ok


def print_targets(ratios, startup_ratio, sieve_mb, loop_mb, recursion_ratio):
    """Each target of the engine work beside its figure from this run."""
    rows = []
    if ratios:
        to_py = {name: r[0] for name, r in ratios.items()}
        worst = max(to_py, key=to_py.get)
        rows.append(("geometric mean velkaro/python", geometric_mean(to_py.values()), 0.5, ""))
        rows.append(("highest velkaro/python", to_py[worst], 1.0, f" ({worst})"))
        if "fib" in to_py:
            rows.append(("fib velkaro/python", to_py["fib"], 0.7, ""))
        rows.append(("geometric mean velkaro/lua", geometric_mean([r[1] for r in ratios.values()]), 2.0, ""))
    rows += [("peak memory of the sieve, MB", sieve_mb, 80, ""),
             ("peak memory of the 10M loop, MB", loop_mb, 16, ""),
             ("per call, depth 10,000 / depth 100", recursion_ratio, 1.5, ""),
             ("start-up velkaro/lua", startup_ratio, 1.2, "")]
    print("\ntargets (callgrind counts: bench/callgrind.sh; pool speed-up: bench/pool_speedup.sh)")
    for label, value, limit, note in rows:
        verdict = "met" if value <= limit else "missed"
        print(f"  {label:<38}{value:>8.2f}  limit {limit:<5}{verdict}{note}")


def main():
    velkaro = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/velkaro")
    runs = int(os.environ.get("BENCH_RUNS", "3"))
    only = sys.argv[2:]
    names = sorted(f[:-4] for f in os.listdir(PROGRAMS) if f.endswith(".vkr"))
    if only:
        names = [n for n in names if n in only]
    print_header(velkaro, runs)
    ratios, bad = run_benchmarks(velkaro, names, runs)
    print()
    with tempfile.TemporaryDirectory() as tmp:
        startup_ratio, startup_cpu = measure_startup(velkaro, runs, tmp)
        sieve_mb, loop_mb, memory_ok = measure_memory(velkaro, tmp)
        recursion_ratio, recursion_ok = measure_recursion(velkaro, runs, tmp, startup_cpu)
    print_targets(ratios, startup_ratio, sieve_mb, loop_mb, recursion_ratio)
    print(f"load average at end {' '.join(f'{x:.1f}' for x in os.getloadavg())}")
    return 1 if bad or not memory_ok or not recursion_ok else 0


if __name__ == "__main__":
    sys.exit(main())
