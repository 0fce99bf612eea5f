#!/usr/bin/env bash
# Closes the client as a window manager does, many times over: the WM_PROTOCOLS / WM_DELETE_WINDOW
# client message sent straight to the main window's X window in a virtual X server with no window
# manager, after one of three sequences a tester's scripts run:
#   1. started with a remembered schema whose response schema is missing (the error box answered),
#      one send from "Poljubno" to a server that echoes the request, the close 1 s after tmp.xml;
#   2. a schema chosen through "Schema ...", one send from its first generated tab, then the close;
#   3. three sends from "Poljubno" (two answered, one to a port where nothing listens), 2 s of rest,
#      a screenshot of the display (ImageMagick's import), then the close.
# Unless --calm is given, each client starts as on a machine just booted: on an X server started for
# it, with empty caches (a home folder of its own, so ~/.cache, ~/.config, ~/.local and the browser
# engine's folders are empty, and a font cache of its own that fontconfig fills at the start), while
# busy loops keep every processor busy. --beside CMD runs a command beside the closes as well (a
# build in another folder, say), started again whenever it ends; --drop-file-cache empties the
# kernel's file cache before each start (root only), as after a boot.
# Counts the closes that ended the client with the settings saved within 5 s (20 s under the
# conditions of a machine just booted, where the first call can hold the window's thread several
# seconds: a close handled late is not lost, and its trace tells which it was). A client still
# running then is closed by a second message; its log, its close trace (QEV_TRACE_CLOSE), the
# stacks of its threads (with gdb) and a screenshot stay in the output folder. A client that does
# not get to its close (no window or no answer within 2 minutes) is counted apart, its log kept.
# Usage: bench/close_requests.sh [build-folder] [closes (300)] [output-folder] [--calm]
#        [--beside CMD] [--drop-file-cache]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/build-arguments.sh"
closes=300
out=""
calm=no
beside=""
drop=no
positional=0
while (($#)); do
    case $1 in
    --calm) calm=yes ;;
    --beside)
        beside=$2
        shift
        ;;
    --drop-file-cache) drop=yes ;;
    *)
        positional=$((positional + 1))
        case $positional in
        1) closes=$1 ;;
        2) out=$1 ;;
        *)
            echo "usage: bench/close_requests.sh [build-folder] [closes] [output-folder] [--calm] [--beside CMD] [--drop-file-cache]"
            exit 2
            ;;
        esac
        ;;
    esac
    shift
done
if [ $drop = yes ] && [ "$(id -u)" != 0 ]; then
    echo "--drop-file-cache needs root"
    exit 2
fi
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "needs $tool (scripts/deps.sh installs it)"; exit 2; }
done
# python3-xlib is a Debian package: the system's interpreter has it.
python=/usr/bin/python3
"$python" -c 'import Xlib' 2>/dev/null || { echo "needs python3-xlib (scripts/deps.sh installs it)"; exit 2; }

work=$(mktemp -d)
[ -n "$out" ] || out=$work/kept
mkdir -p "$out"
xvfb="" demo="" client="" work_beside=""
busy=()
cleanup() {
    [ -z "$client" ] || kill -KILL "$client" 2>/dev/null || true
    [ -z "$demo" ] || kill "$demo" 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    for b in "${busy[@]}"; do kill "$b" 2>/dev/null || true; done
    [ -z "$work_beside" ] || kill -- "-$work_beside" 2>/dev/null || true
    rm -rf "$work/run" "$work/client"
}
trap cleanup EXIT

# The demo service echoes any request document it does not know.
listening() { timeout 2 bash -c "exec 3<>/dev/tcp/127.0.0.1/$1" 2>/dev/null; }
port=$((20000 + RANDOM % 20000))
while listening "$port"; do port=$((20000 + RANDOM % 20000)); done
"$build/qevdemo" --address 127.0.0.1 --port "$port" >/dev/null 2>&1 &
demo=$!
for _ in $(seq 100); do listening "$port" && break; sleep 0.1; done
url=http://127.0.0.1:$port/soap/DUvoRuvozu
dead=http://127.0.0.1:9/soap/DUvoRuvozu # the discard port: nothing listens there

# A new X server: its display number in $DISPLAY once it accepts connections.
start_display() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -f "$work/display"
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" >/dev/null 2>&1 &
    xvfb=$!
    until [ -s "$work/display" ]; do sleep 0.05; done
    export DISPLAY=:$(cat "$work/display")
}
start_display
export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
if [ $calm = no ]; then
    for _ in $(seq "$(nproc)"); do
        (while :; do :; done) &
        busy+=($!)
    done
fi
if [ -n "$beside" ]; then
    # In a process group of its own, so that all it started ends with it.
    setsid bash -c 'while :; do bash -c "$1" >/dev/null 2>&1 || sleep 1; done' beside "$beside" &
    work_beside=$!
fi
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

mkdir -p "$work/client"
cp "$build/qevtester" "$build/libqevbrowser.so" "$here/../demo/qevportal.xslt" "$work/client/"
schemas=$here/../demo/schemas

# The X window of the client's first top-level window with the given title (a regular expression).
# Waits up to 2 minutes: a client started on a busy machine with empty caches takes its time.
window_of() { # pid title
    local id="" until=$((SECONDS + 120))
    while ((SECONDS < until)); do
        id=$(xdotool search --all --pid "$1" --onlyvisible --name "$2" 2>/dev/null | head -1) || true
        [ -n "$id" ] && break
        kill -0 "$1" 2>/dev/null || break
        sleep 0.05
    done
    [ -n "$id" ] || { echo "close $i (sequence $sequence): no window \"$2\" of the client" >&2; return 1; }
    echo "$id"
}
# What a window manager sends when the title bar's close button is clicked.
ask_close() { # window
    "$python" - "$1" <<'PY'
import sys
from Xlib import X, display, protocol
d = display.Display()
w = d.create_resource_object('window', int(sys.argv[1]))
protocols = d.intern_atom('WM_PROTOCOLS')
delete = d.intern_atom('WM_DELETE_WINDOW')
w.send_event(protocol.event.ClientMessage(window=w, client_type=protocols,
             data=(32, [delete, X.CurrentTime, 0, 0, 0])), event_mask=X.NoEventMask)
d.sync()
PY
}
# A line of the bench's own in the client's close trace, in the trace's form.
note() {
    echo "$(date -u +%H:%M:%S.%3N) bench: $*" >>"$run/close-trace.log"
}
wait_file() { # path
    local until=$((SECONDS + 120))
    while ((SECONDS < until)); do [ -e "$1" ] && return 0; sleep 0.05; done
    echo "close $i (sequence $sequence): no $1 within 2 minutes" >&2
    return 1
}
send() { # window run-folder
    rm -f "$2/tmp.xml"
    xdotool mousemove --window "$1" 390 22 click 1 # "Pošlji"
    wait_file "$2/tmp.xml"
}

# The sequence of the close's turn, up to the close; fails when the client does not get that far.
use_client() {
    local main dialog box
    if [ "$sequence" = 1 ]; then
        box=$(window_of "$client" '^qevtester$') || return 1
        sleep 0.3
        xdotool mousemove --window "$box" 20 20 key Return || return 1 # its "OK"
    fi
    main=$(window_of "$client" '^QEV Dazive Tester') || return 1
    sleep 0.5
    case $sequence in
    1)
        send "$main" "$run" || return 1
        sleep 1
        ;;
    2)
        xdotool mousemove --window "$main" 40 22 click 1 || return 1 # "Schema ..."
        dialog=$(window_of "$client" '^(qevtester|Open)$') || return 1 # the file dialog
        sleep 0.5
        xdotool mousemove --window "$dialog" 100 100 || return 1
        xdotool type --delay 5 "$run/whole/DemoRequest.xsd" || return 1
        xdotool key Return || return 1
        sleep 1
        xdotool mousemove --window "$main" 128 59 click 1 || return 1 # the tab "Customer query"
        send "$main" "$run" || return 1
        ;;
    3)
        send "$main" "$run" || return 1
        send "$main" "$run" || return 1
        xdotool mousemove --window "$main" 200 22 click --repeat 3 1 key ctrl+a type "$dead" || return 1
        send "$main" "$run" || return 1
        sleep 2
        import -window root "$run/screen.png" || return 1
        ;;
    esac
}

ended=0
dropped=0
stalled=0
limit=20
[ $calm = no ] || limit=5
for i in $(seq "$closes"); do
    sequence=$(((i - 1) % 3 + 1))
    run=$work/run
    rm -rf "$run"
    cp -r "$work/client" "$run"
    mkdir -p "$run/partial" "$run/whole"
    cp "$schemas/DemoRequest.xsd" "$run/partial/"
    cp "$schemas/DemoRequest.xsd" "$schemas/DemoResponse.xsd" "$run/whole/"
    {
        printf '[SETUP]\nServerCall=%s\nRequestPageIndex=0\n' "$url"
        [ "$sequence" = 1 ] && printf 'SchemaFile=%s\n' "$run/partial/DemoRequest.xsd"
        # "Poljubno" holds <Echo><A>1</A></Echo>.
        printf '[TSCUSTOM]\nmCustom=%%3CEcho%%3E%%3CA%%3E1%%3C%%2FA%%3E%%3C%%2FEcho%%3E\n'
    } >"$run/qevtester.boot"
    environment=(QEV_TRACE_CLOSE="$run/close-trace.log")
    if [ $calm = no ]; then
        ((i == 1)) || start_display
        # Nothing kept from the runs before: a home of its own (the browser engine's folders, the
        # OpenGL shader cache) and a font cache that fontconfig fills while the client starts.
        mkdir -p "$run/home" "$run/fonts"
        cat >"$run/fonts/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <dir>/usr/local/share/fonts</dir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
  <cachedir>$run/fonts/cache</cachedir>
</fontconfig>
EOF
        environment=(-u XDG_CACHE_HOME -u XDG_CONFIG_HOME -u XDG_DATA_HOME "${environment[@]}" HOME="$run/home"
            FONTCONFIG_FILE="$run/fonts/fonts.conf")
    fi
    if [ $drop = yes ]; then
        sync
        echo 3 >/proc/sys/vm/drop_caches
    fi
    (cd "$run" && exec env "${environment[@]}" ./qevtester >client.log 2>&1) &
    client=$!
    # The window looked up again after the sequence: the first page of the browser views may have
    # moved it to a new X window.
    if ! use_client || ! main=$(window_of "$client" '^QEV Dazive Tester'); then
        # Not a close that was lost: the sequence before it could not be run.
        stalled=$((stalled + 1))
        cp "$run/client.log" "$out/stalled-$i.log"
        import -window root "$out/stalled-$i.png" || true
        kill -KILL "$client" 2>/dev/null || true
        wait "$client" 2>/dev/null || true
        client=""
        continue
    fi
    note "close request sent to X window $(printf 0x%x "$main")"
    ask_close "$main"
    closed=no
    until=$((SECONDS + limit))
    while ((SECONDS < until)); do
        kill -0 "$client" 2>/dev/null || { closed=yes; break; }
        sleep 0.05
    done
    if [ $closed = yes ]; then
        wait "$client" || true
        if grep -q '^\[FRMMAIN\]' "$run/qevtester.boot"; then # written only by a save
            ended=$((ended + 1))
        else
            echo "close $i (sequence $sequence): ended without saving"
            cp "$run/client.log" "$out/unsaved-$i.log"
            cp "$run/close-trace.log" "$out/unsaved-$i.trace" 2>/dev/null || true
        fi
    else
        dropped=$((dropped + 1))
        echo "close $i (sequence $sequence): ignored"
        import -window root "$out/ignored-$i.png"
        note "no end within $limit s; a second close request sent"
        ask_close "$main"
        sleep 3
        kill -0 "$client" 2>/dev/null && note "still running 3 s later" || note "ended after the second request"
        # Where each of its threads is (the window's thread idle in its event loop, or not).
        if command -v gdb >/dev/null && kill -0 "$client" 2>/dev/null; then
            gdb -p "$client" -batch -ex "thread apply all bt" >"$out/ignored-$i.stacks" 2>&1 || true
        fi
        cp "$run/client.log" "$out/ignored-$i.log"
        cp "$run/close-trace.log" "$out/ignored-$i.trace" 2>/dev/null || true
        kill -KILL "$client" 2>/dev/null || true
        wait "$client" 2>/dev/null || true
    fi
    client=""
done
conditions="a new X server, empty caches and busy loops on $(nproc) processors for each close"
[ $calm = no ] || conditions="one X server, caches kept, nothing beside"
[ -z "$beside" ] || conditions+="; beside: $beside"
[ $drop = no ] || conditions+="; the file cache emptied before each start"
echo "closes: $((closes - stalled)), ended with the settings saved: $ended, ignored: $dropped ($conditions)"
((stalled == 0)) || echo "clients that did not get to their close (no window or no answer within 2 minutes): $stalled"
