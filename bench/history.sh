#!/usr/bin/env bash
# The call history's figures, side by side in one run:
# - a history file filled with calls of the demo service's shape (bench_history_fill; made once and
#   kept in the build folder): the time it took and the file's size beside the raw answers and texts;
# - the "History" page (bench_history_window) over an empty history and over the full one: the first
#   screen after the page is chosen, the list scrolled from top to bottom, a text filter's first
#   matches, one entry deleted, the history cleared, each with the window's longest pause, and the
#   resident memory after the scroll beside the empty history's;
# - the window's 1 KB send (bench_window_send, click until tmp.html is written and the answer shown)
#   without and with its calls recorded, in alternating rounds against one loopback server.
# Usage: bench/history.sh [build-folder] [calls]   (default 1000000 calls)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/build-arguments.sh"
calls=${1:-1000000}
cache="$build/bench-history"
mkdir -p "$cache"
full="$cache/calls-$calls.history"
if [ ! -f "$full" ]; then
    rm -f "$full.new"*
    "$build/bench_history_fill" "$full.new" "$calls" 2>/dev/null | tee "$cache/fill-$calls.txt"
    mv "$full.new" "$full"
else
    echo "(filled before)"
    cat "$cache/fill-$calls.txt"
fi

work=$(mktemp -d)
server=""
trap '[ -z "$server" ] || kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
for side in empty full; do
    mkdir "$work/$side"
    cp "$build/qevportal.xslt" "$build/libqevbrowser.so" "$work/$side/"
done
cp "$full" "$work/full/qevtester.history"
filters=(--filter north --filter "ORD-$((calls / 2))" --filter "Shipment Courier")
for side in empty full; do
    "$build/bench_history_window" --folder "$work/$side" "${filters[@]}" 2>/dev/null >"$work/$side.out"
done
python3 - "$work/empty.out" "$work/full.out" "$calls" <<'PY'
import re, sys
empty, full, calls = open(sys.argv[1]).read(), open(sys.argv[2]).read(), sys.argv[3]
def value(text, key, index=0):
    found = re.findall(r'%s=([0-9.]+)' % re.escape(key), text)
    return float(found[index]) if index < len(found) else float('nan')
print('%-34s %12s %12s   goal' % ('', 'empty', calls + ' calls'))
rows = [('first screen after choosing, ms', 'first_screen_ms', 100),
        ('  longest pause, ms', 'first_screen_pause_ms', 100),
        ('whole list found, ms', 'whole_list_ms', None),
        ('scroll top to bottom: longest pause, ms', 'scroll_to_bottom_pause_ms', 100),
        ('delete one (slowest of 5), ms', 'delete_one_slowest_ms', 50),
        ('clear history, ms', 'clear_ms', 1000),
        ('  longest pause, ms', 'clear_pause_ms', 100)]
for label, key, goal in rows:
    print('%-40s %6.1f %12.1f   %s' % (label, value(empty, key), value(full, key), '<= %d' % goal if goal else ''))
for i, word in enumerate(re.findall(r'filter="([^"]*)"', full)):
    print('%-40s %6.1f %12.1f   <= 300 (%d matches; pause %d ms)' % ('filter "%s": first matches, ms' % word,
          value(empty, 'filter_first_matches_ms', i), value(full, 'filter_first_matches_ms', i),
          value(full, 'filter_matches', i), value(full, 'filter_first_matches_pause_ms', i)))
e, f = value(empty, 'resident_after_scroll_mb'), value(full, 'resident_after_scroll_mb')
print('resident memory after the scroll: %.1f MB empty, %.1f MB full: %.1f MB more (goal <= 20)' % (e, f, f - e))
PY

# Recording on the 1 KB send path: the same window without and with its history, in turns.
source "$here/small-answer-server.sh"
cp "$full" "$work/full/qevtester.history" # recording into a full history
for round in 1 2 3; do
    "$build/bench_window_send" --folder "$work/empty" --address "$url" --runs 15 --warm-up "$url" 2>/dev/null \
        >>"$work/without.out"
    "$build/bench_window_send" --folder "$work/full" --address "$url" --runs 15 --warm-up "$url" --history \
        2>/dev/null >>"$work/with.out"
done
python3 - "$work/without.out" "$work/with.out" <<'PY'
import re, statistics, sys
def runs(path):
    text = open(path).read()
    return ([float(t) for t in re.findall(r'click_to_done_ms=([0-9.]+)', text)],
            max(int(p) for p in re.findall(r'longest_pause_ms=([0-9]+)', text)))
(without, pause0), (with_, pause1) = runs(sys.argv[1]), runs(sys.argv[2])
m0, m1 = statistics.median(without), statistics.median(with_)
print('1 KB send, click to tmp.html and the answer shown (median of %d): %.2f ms without the history, '
      '%.2f ms recording into the full one: %+.2f ms (goal <= 1 ms); longest pause %d / %d ms (goal < 100)'
      % (len(without), m0, m1, m1 - m0, pause0, pause1))
PY
