#!/usr/bin/env bash
# Runs a command while `qevtester --mock SUITE` serves on a free loopback port, then stops it with SIGTERM.
# The command finds the address in QEV_MOCK_URL; its exit status is this script's.
# Usage: scripts/with-mock.sh SUITE COMMAND [ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
suite=$1
shift
out=$(mktemp)
mock=
trap '[ -n "$mock" ] && kill $mock 2>/dev/null; rm -f "$out"' EXIT
build/qevtester --mock "$suite" --listen 127.0.0.1:0 >"$out" &
mock=$!
# The first line names the address once it listens: "serving SUITE (...) at URL".
for _ in $(seq 300); do
    url=$(sed -n '1s/.* at \(http[^ ]*\)$/\1/p' "$out")
    [ -n "$url" ] && break
    kill -0 "$mock" 2>/dev/null || { echo "with-mock.sh: the mock did not start" >&2; exit 1; }
    sleep 0.1
done
if [ -z "$url" ]; then
    echo "with-mock.sh: the mock did not start listening" >&2
    exit 1
fi
export QEV_MOCK_URL=$url
"$@"
