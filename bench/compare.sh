#!/usr/bin/env bash
# Two answers of 20,000 rows (2.2 MB each, the rows answer of bench/send.sh) that differ in 100
# places: `qevtester --compare` (one whole process per run) beside the standard tools in the same run
# (`xmllint --c14n` of both, then `diff`). Prints the median CPU and wall time of each over the runs,
# the client's ratio to the tools (goal: at most 0.5), and the peak memory growth of the comparison
# (`build/bench_compare --files`, measured inside the process) as a multiple of the two answers (goal:
# at most 3).
# Usage: bench/compare.sh [build] [runs]          (default: build 9)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/build-arguments.sh"
runs=${1:-9}
command -v xmllint >/dev/null || { echo "needs xmllint (apt-get install libxml2-utils)"; exit 2; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)"; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
def answer(second):
    out = ['<Response><RowsResponse><Status>ok</Status>']
    def row(i, amount):
        out.append('<Row><Id>%d</Id><Name>Name %d</Name><City>City %d</City><Amount>%d.50</Amount><Note>note %d</Note></Row>' % (i, i, i % 97, amount, i))
    for i in range(20000):
        if second and i == 5001:
            continue
        row(i, i + 1 if second and i % 200 == 0 and i >= 400 else i)
        if second and i == 15001:
            row(99999, 1)
    out.append('</RowsResponse></Response>')
    return ''.join(out)
open(work + '/a.xml', 'w').write(answer(False))
open(work + '/b.xml', 'w').write(answer(True))
PY

tools() {
    xmllint --c14n "$work/a.xml" >"$work/a.c14n"
    xmllint --c14n "$work/b.xml" >"$work/b.c14n"
    diff "$work/a.c14n" "$work/b.c14n" >/dev/null || true
}
export -f tools
export work

# "cpu wall" of one run of the command, in milliseconds.
measure() {
    /usr/bin/time -q -f "%U %S %e" -o "$work/time" "$@" >"$work/out" || true # --compare: 1 when they differ
    read -r user sys wall <"$work/time"
    awk -v u="$user" -v s="$sys" -v w="$wall" 'BEGIN { printf "%d %d\n", (u + s) * 1000, w * 1000 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >"$work/tools.cpu"; : >"$work/tools.wall"; : >"$work/client.cpu"; : >"$work/client.wall"; : >"$work/growth"
for ((r = 0; r < runs; ++r)); do
    read -r cpu wall < <(measure bash -c tools)
    echo "$cpu" >>"$work/tools.cpu"; echo "$wall" >>"$work/tools.wall"
    read -r cpu wall < <(measure "$build/qevtester" --compare "$work/a.xml" "$work/b.xml")
    echo "$cpu" >>"$work/client.cpu"; echo "$wall" >>"$work/client.wall"
    lines=$(wc -l <"$work/out")
    [ "$lines" = 100 ] || { echo "qevtester --compare printed $lines differences, not 100"; exit 1; }
    measure "$build/bench_compare" --files "$work/a.xml" "$work/b.xml" >/dev/null
    read -r _ _ found _ growth _ <"$work/out"
    echo "$growth" >>"$work/growth"
done
[ "$found" = 100 ] || { echo "the client found $found differences, not 100"; exit 1; }

answers=$(($(stat -c %s "$work/a.xml") + $(stat -c %s "$work/b.xml")))
tc=$(median <"$work/tools.cpu"); tw=$(median <"$work/tools.wall")
cc=$(median <"$work/client.cpu"); cw=$(median <"$work/client.wall")
growth=$(median <"$work/growth")
printf 'answers: 2 x %d KB, 100 differences, %d runs (medians)\n' $((answers / 2048)) "$runs"
printf '%-32s %8s %8s\n' "" "cpu ms" "wall ms"
printf '%-32s %8d %8d\n' "xmllint --c14n x2 + diff" "$tc" "$tw"
printf '%-32s %8d %8d\n' "qevtester --compare" "$cc" "$cw"
awk -v cc="$cc" -v tc="$tc" -v cw="$cw" -v tw="$tw" \
    'BEGIN { printf "ratio to the tools: cpu %.2f, wall %.2f (goal: at most 0.5)\n", cc / tc, cw / tw }'
awk -v g="$growth" -v a="$answers" \
    'BEGIN { printf "peak memory growth: %.1f MB, %.2f x the two answers (goal: at most 3)\n", g / 1024, g * 1024 / a }'
