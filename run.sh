#!/usr/bin/env bash
# Installs what is missing, builds, starts the bundled demo service when nothing listens on its
# port, and opens the client.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

if ! listening 1024; then
    echo "Starting the demo service on http://127.0.0.1:1024/soap/DUvoRuvozu"
    nohup build/qevdemo --address 127.0.0.1 --port 1024 >build/qevdemo.log 2>&1 &
    for _ in $(seq 50); do listening 1024 && break; sleep 0.1; done
fi

export QTWEBENGINE_DISABLE_SANDBOX=1
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting the client inside a virtual X server (xvfb-run)."
    exec xvfb-run -a -s "-screen 0 1280x1024x24" build/qevtester
fi
exec build/qevtester
