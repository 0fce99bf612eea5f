#!/usr/bin/env bash
# The comparison view over two answers, beside the standard tools' way of reading the same differences
# (`xmllint --format` of both, then `diff -u`), in the same run:
# - two answers of 20,000 rows (2.2 MB each, those of bench/compare.sh) that differ in 100 places: the
#   time from the comparison's start until both sides are painted with every mark (in-process,
#   build/bench_compare_view) beside the tools' wall time (goal: at most 0.5), and the longest pause of
#   the window's thread meanwhile and while every difference is walked and the sides scrolled from top
#   to bottom (goal: at most 100 ms);
# - two answers of 50 MB of the same rows that differ in 10 places, once: the same figures, and the
#   growth of the peak memory as a multiple of the two answers (goal: at most 3).
# Prints the medians over the runs. Usage: bench/compare_view.sh [build] [runs]   (default: build 5)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/build-arguments.sh"
runs=${1:-5}
command -v xmllint >/dev/null || { echo "needs xmllint (apt-get install libxml2-utils)"; exit 2; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)"; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
def answer(second, rows, every):
    out = ['<Response><RowsResponse><Status>ok</Status>']
    def row(i, amount):
        out.append('<Row><Id>%d</Id><Name>Name %d</Name><City>City %d</City><Amount>%d.50</Amount><Note>note %d</Note></Row>' % (i, i, i % 97, amount, i))
    for i in range(rows):
        if second and i == rows // 4 + 1:
            continue
        row(i, i + 1 if second and i % every == 0 and i >= 2 * every else i)
        if second and i == rows * 3 // 4 + 1:
            row(99999, 1)
    out.append('</RowsResponse></Response>')
    return ''.join(out)
open(work + '/a.xml', 'w').write(answer(False, 20000, 200))
open(work + '/b.xml', 'w').write(answer(True, 20000, 200))
open(work + '/big-a.xml', 'w').write(answer(False, 455000, 45500))
open(work + '/big-b.xml', 'w').write(answer(True, 455000, 45500))
PY

tools() {
    xmllint --format "$work/$1a.xml" >"$work/a.formatted"
    xmllint --format "$work/$1b.xml" >"$work/b.formatted"
    diff -u "$work/a.formatted" "$work/b.formatted" >/dev/null || true
}
export -f tools
export work

wall_ms() {
    /usr/bin/time -q -f "%e" -o "$work/time" "$@" >/dev/null
    awk '{ printf "%d\n", $1 * 1000 }' "$work/time"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
value() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }

view() {
    QT_QPA_PLATFORM=offscreen "$build/bench_compare_view" "$work/$1a.xml" "$work/$1b.xml" >"$work/view.out"
    [ "$(value differences "$work/view.out")" = "$2" ] ||
        { echo "the view listed $(value differences "$work/view.out") differences, not $2"; exit 1; }
}

for f in tools.wall shown pause step; do : >"$work/$f"; done
for ((r = 0; r < runs; ++r)); do
    wall_ms bash -c "tools ''" >>"$work/tools.wall"
    view "" 100
    value shown_ms "$work/view.out" >>"$work/shown"
    value longest_pause_ms "$work/view.out" >>"$work/pause"
    value longest_step_ms "$work/view.out" >>"$work/step"
done
tw=$(median <"$work/tools.wall"); shown=$(median <"$work/shown")
printf '20,000 rows, 2 x %d KB, 100 differences, %d runs (medians)\n' $(($(stat -c %s "$work/a.xml") / 1024)) "$runs"
printf '  xmllint --format x2 + diff -u: %d ms; the view shown with every mark: %d ms' "$tw" "$shown"
awk -v s="$shown" -v t="$tw" 'BEGIN { printf " (%.2f x, goal: at most 0.5)\n", s / t }'
printf '  longest pause of the window: %d ms (longest of the runs %d ms), longest step %d ms (goal: at most 100)\n' \
    "$(median <"$work/pause")" "$(sort -n "$work/pause" | tail -1)" "$(median <"$work/step")"

big_tools=$(wall_ms bash -c "tools big-")
view big- 10
answers=$(value answers_bytes "$work/view.out"); growth=$(value peak_growth_bytes "$work/view.out")
printf '50 MB, 2 x %d MB, 10 differences, one run\n' $((answers / 2097152))
printf '  xmllint --format x2 + diff -u: %d ms; the view shown with every mark: %d ms\n' "$big_tools" \
    "$(value shown_ms "$work/view.out")"
printf '  longest pause of the window: %d ms, longest step %d ms (goal: at most 100)\n' \
    "$(value longest_pause_ms "$work/view.out")" "$(value longest_step_ms "$work/view.out")"
awk -v g="$growth" -v a="$answers" \
    'BEGIN { printf "  peak memory growth: %.0f MB, %.2f x the two answers (goal: at most 3)\n", g / 1048576, g / a }'
