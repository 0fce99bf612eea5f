#!/usr/bin/env bash
# Whole-process start-up, side by side: time from launch until the window is mapped (its first
# paint follows at once), for the client and for two minimal Qt windows that this script builds
# itself, alternating runs in one virtual X server. Prints the medians and the client's ratios to
# both; the goal is a ratio of at most 1.3 to the empty window (the client opens the browser engine
# only when an answer is first shown).
# With a request schema given, the client's settings remember it, as a tester's do: each start
# then includes loading the schema and building its request tabs.
# Usage: bench/startup.sh [build-folder] [runs] [request-schema]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-7}
schema=
if [ -n "${3:-}" ]; then
    [ -f "$3" ] || { echo "no schema file $3"; exit 2; }
    schema=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
fi
command -v xdotool >/dev/null || { echo "needs xdotool (apt-get install xdotool)"; exit 2; }
command -v Xvfb >/dev/null || { echo "needs Xvfb (apt-get install xvfb)"; exit 2; }

work=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT

# The minimal window: a QApplication and an empty QMainWindow of the client's size. Built a second
# time with one edit box holding the client's default address where the client has its own: the
# least a window that shows text pays (the font configuration, the first font, and the
# accessibility bridge that the first change of a control's text starts), which the empty window
# never does before it is shown.
cat >"$work/minimal.cpp" <<'CPP'
#include <QApplication>
#include <QMainWindow>
#ifdef WITH_TEXT
#include <QLineEdit>
#endif
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Minimal Qt Window"));
    window.resize(950, 700);
#ifdef WITH_TEXT
    auto* edit = new QLineEdit(QStringLiteral("http://localhost:1024/soap/DUvoRuvozu"), &window);
    edit->setGeometry(109, 11, 224, 22);
#endif
    window.show();
    return app.exec();
}
CPP
# shellcheck disable=SC2046
c++ -std=c++17 -O2 -fPIC "$work/minimal.cpp" -o "$work/minimal" $(pkg-config --cflags --libs Qt6Widgets)
# shellcheck disable=SC2046
c++ -std=c++17 -O2 -fPIC -DWITH_TEXT "$work/minimal.cpp" -o "$work/minimal-text" $(pkg-config --cflags --libs Qt6Widgets)

# The client in a folder of its own, so that no settings file of the build folder takes part.
mkdir "$work/client"
cp "$build/qevtester" "$build/qevportal.xslt" "$work/client/"
cp "$build/libqevbrowser.so" "$work/client/"
[ -z "$schema" ] || printf '[SETUP]\r\nSchemaFile=%s\r\n' "$schema" >"$work/client/qevtester.boot"

# A program that cannot reach its display is aborted by Qt (SIGABRT) before its window exists.
# So the server picks a display number nobody uses and writes it once it accepts connections (a
# number chosen here could be taken by another server meanwhile, and a fixed wait may be too short
# on a busy machine). And it never resets: by default it does when its last client leaves, which
# here is every xdotool poll between two programs, and a reset drops a program whose connection
# is still being set up.
mkfifo "$work/display"
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
n=
read -r -t 60 n <"$work/display" || true
[[ "$n" =~ ^[0-9]+$ ]] || { echo "the virtual X server did not start" >&2; exit 1; }
export DISPLAY=:$n

# time_to_window PROGRAM TITLE: milliseconds until a visible window of that title exists.
time_to_window() {
    local start end app
    start=$(date +%s%N)
    "$1" >/dev/null 2>&1 &
    app=$!
    # Polled every few milliseconds: xdotool's own --sync waits in much coarser steps.
    until xdotool search --onlyvisible --name "$2" >/dev/null 2>&1; do
        if ! kill -0 $app 2>/dev/null || (($(date +%s%N) - start > 60000000000)); then
            echo "$1 showed no window (exit status $(wait $app; echo $?))" >&2
            echo 0
            return
        fi
        sleep 0.005
    done
    end=$(date +%s%N)
    kill -TERM $app
    wait $app 2>/dev/null || true
    echo $(((end - start) / 1000000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One run of each first, not counted: the file cache holds both afterwards.
time_to_window "$work/minimal" "Minimal Qt Window" >/dev/null
time_to_window "$work/minimal-text" "Minimal Qt Window" >/dev/null
time_to_window "$work/client/qevtester" "QEV Dazive Tester" >/dev/null
minimal=()
text=()
client=()
for i in $(seq "$runs"); do
    m=$(time_to_window "$work/minimal" "Minimal Qt Window")
    t=$(time_to_window "$work/minimal-text" "Minimal Qt Window")
    c=$(time_to_window "$work/client/qevtester" "QEV Dazive Tester")
    # A run where any showed no window is left out.
    if ((m > 0 && t > 0 && c > 0)); then
        minimal+=("$m")
        text+=("$t")
        client+=("$c")
    fi
    echo "run $i: minimal window $m ms, with an edit box $t ms, client $c ms"
done
m=$(printf '%s\n' "${minimal[@]}" | median)
t=$(printf '%s\n' "${text[@]}" | median)
c=$(printf '%s\n' "${client[@]}" | median)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "median: minimal window $m ms, with an edit box $t ms, client $c ms"
echo "ratio to the minimal window $(ratio "$c" "$m") (goal: at most 1.30); to the one with an edit box $(ratio "$c" "$t")"
