#!/usr/bin/env bash
# Starts the built demo service from build/ when nothing listens on its ports yet: HTTP on 1024,
# HTTPS on 1025 with certificates of a CA of its own (made once into build/demo-tls/), whose
# certificate becomes build/Zevora1.pfx. The services keep running in the background.
set -euo pipefail
cd "$(dirname "$0")/.."

listening() { timeout 2 bash -c "exec 3<>/dev/tcp/127.0.0.1/$1" 2>/dev/null; }

# start_demo PORT LOG [qevdemo options]: starts it in the background and waits a moment for it.
start_demo() {
    local port=$1 log=$2
    shift 2
    nohup build/qevdemo --address 127.0.0.1 --port "$port" "$@" >"$log" 2>&1 &
    local pid=$!
    for _ in $(seq 50); do
        listening "$port" && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "The demo service did not start on port $port; see $log" >&2
}

if ! listening 1024; then
    echo "Starting the demo service on http://127.0.0.1:1024/soap/DUvoRuvozu"
    start_demo 1024 build/qevdemo.log
fi

# HTTPS: a CA of the demo's own signs its server certificate. The client with "SSL podpora" trusts
# the roots in "Zevora1.pfx" of its current folder, so the CA goes there (build/). A Zevora1.pfx
# that this script did not place is left alone.
tls=build/demo-tls
if demo/make-demo-certificates.sh "$tls"; then
    placed=$tls/placed-Zevora1.pfx
    if [ ! -e build/Zevora1.pfx ] || { [ -f "$placed" ] && cmp -s build/Zevora1.pfx "$placed"; }; then
        cp "$tls/ca.crt" build/Zevora1.pfx
        cp "$tls/ca.crt" "$placed"
    elif ! cmp -s build/Zevora1.pfx "$tls/ca.crt"; then
        echo "build/Zevora1.pfx was not placed by this script and is kept; the demo's CA is $tls/ca.crt" >&2
    fi
    if ! listening 1025; then
        echo "Starting the demo service on https://127.0.0.1:1025/soap/DUvoRuvozu"
        start_demo 1025 build/qevdemo-tls.log --tls-cert "$tls/server.crt" --tls-key "$tls/server.key"
    fi
else
    echo "The demo certificates could not be made; the HTTPS demo is not started" >&2
fi
