#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
# No include runs upward between the layers of src/ (README, "Layers").
python3 scripts/check-layers.py
scripts/build.sh -DQEV_WERROR=ON
(cd build && ctest --output-on-failure -j "$(nproc)" --timeout 300)
# The command-line sender sends a sample request to the demo service and must get an answer.
scripts/with-demo.sh sh -c 'build/qevtester --send demo/requests/CustomerQuery.xml --to "$QEV_DEMO_URL" >/dev/null'
# The example suite passes against the demo service: one line per case, then the totals.
scripts/with-demo.sh sh -c 'build/qevtester --run demo/suite --to "$QEV_DEMO_URL"'
# The example suite served as a mock by the client itself (qevtester --mock), and run against it: it passes.
scripts/with-mock.sh demo/suite sh -c 'build/qevtester --run demo/suite --to "$QEV_MOCK_URL"'
