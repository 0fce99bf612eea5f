#!/usr/bin/env bash
# A 1 MB request with 10,000 placeholders: the client's resolver (parse and resolve, and resolve of a
# text read before) beside a std::regex replace in the same process and envsubst (gettext) as a whole
# process on the same text, in one run. Prints the median time of each and the resolver's ratio to
# each other (goal: the resolve within 5 ms).
# Usage: bench/variables.sh [build] [runs]          (default: build 15)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/build-arguments.sh"
runs=${1:-15}
command -v envsubst >/dev/null || { echo "needs envsubst (apt-get install gettext-base)"; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench_variables" --write "$work/request.xml"
"$build/bench_variables" --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
    --benchmark_format=json >"$work/bench.json" 2>/dev/null
for i in $(seq 0 99); do export "v$i=value $i &amp; more"; done
python3 - "$work" "$runs" <<'PY'
import json, subprocess, statistics, sys, time, os
work, runs = sys.argv[1], int(sys.argv[2])
medians, cpu = {}, {}
for b in json.load(open(work + '/bench.json'))['benchmarks']:
    if b.get('aggregate_name') == 'median':
        medians[b['run_name']] = b['real_time']
        cpu[b['run_name']] = b['cpu_time']
times = []
with open(work + '/request.xml', 'rb') as text:
    data = text.read()
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run(['envsubst'], input=data, stdout=subprocess.DEVNULL, check=True)
    times.append((time.perf_counter() - start) * 1000)
envsubst = statistics.median(times)
parse, resolve, regex = medians['BM_ParseAndResolve'], medians['BM_ResolveParsed'], medians['BM_RegexReplace']
# On a shared machine the wall time counts the waits for a core too: the CPU time is shown beside it.
print(f'parse and resolve   {parse:8.2f} ms wall {cpu["BM_ParseAndResolve"]:8.2f} ms CPU')
print(f'resolve (parsed)    {resolve:8.2f} ms wall {cpu["BM_ResolveParsed"]:8.2f} ms CPU')
print(f'std::regex replace  {regex:8.2f} ms wall {cpu["BM_RegexReplace"]:8.2f} ms CPU   '
      f'parse and resolve / regex = {parse / regex:.3f} wall, '
      f'{cpu["BM_ParseAndResolve"] / cpu["BM_RegexReplace"]:.3f} CPU')
print(f'envsubst (process)  {envsubst:8.2f} ms   parse and resolve / envsubst = {parse / envsubst:.3f}')
PY
