#!/usr/bin/env bash
# Installs what is missing, builds what it starts (the client, the demo service, the stylesheet;
# ./test.sh builds the rest), starts the bundled demo service when nothing listens on its ports
# (HTTP on 1024, HTTPS on 1025), and opens the client from build/.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh --target qevtester qevdemo qev_default_stylesheet

scripts/start-demo.sh

cd build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting the client inside a virtual X server (xvfb-run)."
    exec xvfb-run -a -s "-screen 0 1280x1024x24" ./qevtester
fi
exec ./qevtester
