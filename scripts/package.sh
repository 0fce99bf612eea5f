#!/usr/bin/env bash
# Builds the Debian package build/package/qevtester_<version>_amd64.deb: the programs, the browser
# engine library and the installed files built into build/ (as scripts/build.sh builds), packed by
# cpack with the run-time dependencies dpkg-shlibdeps works out, then checked by lintian.
# Usage: scripts/package.sh [configure options...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh "$@" --target qevtester qevdemo qevbrowser qev_install_files qev_default_stylesheet
rm -f build/package/qevtester_*.deb
(cd build && cpack -G DEB -B package)
deb=$(echo build/package/qevtester_*_amd64.deb)
lintian --fail-on error "$deb"
echo "$deb"
