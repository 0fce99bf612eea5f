#!/usr/bin/env bash
# The default stylesheet on wide answers (a list of rows of five fields each): xsltproc with the
# stylesheet as it was before its grouping was made linear (bench/xslt/qevportal-quadratic.xslt, a
# key look-up per element) beside demo/qevportal.xslt, in one run. Prints CPU and wall time, peak
# memory, and whether both pages came out the same.
# Usage: bench/stylesheet.sh [rows ...]        (default: 10000 20000 40000)
#   OLD_MAX_ROWS=N skips the old stylesheet above N rows (it takes minutes at 40,000).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
old=$here/xslt/qevportal-quadratic.xslt
new=$here/../demo/qevportal.xslt
command -v xsltproc >/dev/null || { echo "needs xsltproc (apt-get install xsltproc)"; exit 2; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)"; exit 2; }
sizes=("$@")
((${#sizes[@]})) || sizes=(10000 20000 40000)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One answer document as the service sends it: a status, a long list of rows, a summary.
answer() {
    awk -v rows="$1" 'BEGIN {
        printf "<Response><WideResponse><Status>OK</Status><Timestamp>2024-03-05T10:20:30</Timestamp><Rows>";
        for (i = 1; i <= rows; i++)
            printf "<Row><Line>%d</Line><Item>Item number %d</Item><Quantity>%d</Quantity><Amount>%.2f</Amount><Note>n%d</Note></Row>", i, i, i % 7, i * 1.25, i;
        printf "</Rows><Summary><RowCount>%d</RowCount></Summary></WideResponse></Response>\n", rows;
    }'
}

# Prints "cpu wall peak" of one transformation into the given page.
measure() {
    /usr/bin/time -f "%U %S %e %M" -o "$work/time" xsltproc --nonet "$1" "$2" >"$3"
    read -r user sys wall peak <"$work/time"
    printf '%6.2f s %7.2f s %6d MB' "$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')" "$wall" $((peak / 1024))
}

printf '%-7s %-8s | %-30s | %-30s | %s\n' rows answer "before: cpu, wall, peak" "after: cpu, wall, peak" "pages"
for rows in "${sizes[@]}"; do
    answer "$rows" >"$work/answer.xml"
    size=$(($(stat -c %s "$work/answer.xml") / 1024))
    after=$(measure "$new" "$work/answer.xml" "$work/after.html")
    if [ -n "${OLD_MAX_ROWS:-}" ] && ((rows > OLD_MAX_ROWS)); then
        before="(skipped)"
        same="-"
    else
        before=$(measure "$old" "$work/answer.xml" "$work/before.html")
        cmp -s "$work/before.html" "$work/after.html" && same=same || same=DIFFERENT
    fi
    printf '%-7s %5d KB | %-30s | %-30s | %s\n' "$rows" "$size" "$before" "$after" "$same"
done
