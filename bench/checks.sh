#!/usr/bin/env bash
# The 50 MB answer checked against a schema that matches it, beside `xmllint --schema --noout` in the
# same run: the time of `qevtester --check` as a whole process (goal: at most 1.0 x xmllint's), what the check adds to the peak memory
# (goal: at most 10 % of the answer's size) and the window's longest pause while the check runs off
# its thread and its report is shown (goal: under 100 ms). Two answers of 50 MB: long texts ("big",
# as bench/send.sh sends it) and many short fields ("rows").
# Usage: bench/checks.sh [build] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/build-arguments.sh"
runs=${1:-3}
tool="$build/bench_check_answer"
[ -x "$tool" ] && [ -x "$build/qevtester" ] || { echo "build qevtester and bench_check_answer first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
open(work + '/Answer.xsd', 'w').write('''<?xml version="1.0" encoding="UTF-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="Response"><xs:complexType><xs:choice>
    <xs:element name="DataResponse"><xs:complexType><xs:sequence>
      <xs:element name="Status" type="xs:string"/>
      <xs:element name="Chunk" maxOccurs="unbounded"><xs:complexType><xs:simpleContent>
        <xs:extension base="xs:string"><xs:attribute name="n" type="xs:int" use="required"/></xs:extension>
      </xs:simpleContent></xs:complexType></xs:element>
    </xs:sequence></xs:complexType></xs:element>
    <xs:element name="RowsResponse"><xs:complexType><xs:sequence>
      <xs:element name="Status" type="xs:string"/>
      <xs:element name="Row" maxOccurs="unbounded"><xs:complexType><xs:sequence>
        <xs:element name="Id" type="xs:int"/>
        <xs:element name="Name" type="xs:string"/>
        <xs:element name="City"><xs:simpleType><xs:restriction base="xs:string">
          <xs:pattern value="City [0-9]+"/></xs:restriction></xs:simpleType></xs:element>
        <xs:element name="Amount"><xs:simpleType><xs:restriction base="xs:decimal">
          <xs:fractionDigits value="2"/><xs:minInclusive value="0"/></xs:restriction></xs:simpleType></xs:element>
        <xs:element name="Date" type="xs:date"/>
      </xs:sequence></xs:complexType></xs:element>
    </xs:sequence></xs:complexType></xs:element>
  </xs:choice></xs:complexType></xs:element>
</xs:schema>
''')
chunk = ('0123456789abcdefghijklmnopqrstuvwxyz' * 29127)[:1048576]
with open(work + '/big.xml', 'w') as f:
    f.write('<Response><DataResponse><Status>ok</Status>')
    for i in range(50):
        f.write('<Chunk n="%d">%s</Chunk>' % (i, chunk))
    f.write('</DataResponse></Response>')
with open(work + '/rows.xml', 'w') as f:
    f.write('<Response><RowsResponse><Status>ok</Status>\n')
    size, i = 0, 0
    while size < 50 * 1048576:
        row = '<Row><Id>%d</Id><Name>Name %d</Name><City>City %d</City><Amount>%d.50</Amount><Date>2024-%02d-%02d</Date></Row>\n' % (
            i, i, i % 97, i, i % 12 + 1, i % 28 + 1)
        f.write(row)
        size += len(row)
        i += 1
    f.write('</RowsResponse></Response>')
PY

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for answer in big rows; do
    file="$work/$answer.xml"
    bytes=$(stat -c %s "$file")
    : >"$work/xmllint.times"
    : >"$work/ours.times"
    : >"$work/added"
    for ((r = 0; r < runs; r++)); do
        # Side by side in each run, the file in the page cache for both.
        /usr/bin/time -f "%e %M" -o "$work/t" xmllint --schema "$work/Answer.xsd" --noout "$file" 2>/dev/null
        cut -d' ' -f1 "$work/t" >>"$work/xmllint.times"
        # The client's own check of a file, as a whole process.
        /usr/bin/time -f "%e %M" -o "$work/t" "$build/qevtester" --check "$file" --response-schema "$work/Answer.xsd" \
            >/dev/null || { echo "$answer: the check found problems" >&2; exit 1; }
        cut -d' ' -f1 "$work/t" >>"$work/ours.times"
        # The window's case: the answer in memory, as the call's record holds it.
        "$tool" check "$work/Answer.xsd" "$file" >"$work/out"
        awk '/^peak_added_bytes/ { print $2 }' "$work/out" >>"$work/added"
    done
    theirs=$(median <"$work/xmllint.times")
    ours=$(median <"$work/ours.times")
    added=$(median <"$work/added")
    pause=$("$tool" window "$work/Answer.xsd" "$file" 2>/dev/null | awk '/^longest_pause_ms/ { print $2 }')
    awk -v a="$answer" -v b="$bytes" -v t="$theirs" -v o="$ours" -v m="$added" -v p="$pause" 'BEGIN {
        printf "%s (%d bytes): xmllint %.2f s, ours %.2f s, ratio %.2f (goal <= 1.0); peak memory added %d bytes = %.1f %% of the answer (goal <= 10 %%); window longest pause %d ms (goal < 100)\n", a, b, t, o, o / t, m, 100 * m / b, p
    }'
done
