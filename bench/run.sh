#!/usr/bin/env bash
# Benchmarks: bench/run.sh path/to/velkaro [NAME...]; BENCH_RUNS sets the runs per program.
exec python3 "$(dirname "$0")/run.py" "$@"
