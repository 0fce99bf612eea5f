#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the client need, only those missing.
set -euo pipefail
packages=(
    build-essential cmake ninja-build pkg-config clang ccache
    qt6-base-dev qt6-webengine-dev libqt6webenginecore6-bin
    libfontconfig-dev libxml2-dev libxslt1-dev libcurl4-openssl-dev libssl-dev openssl ca-certificates
    # WS-Security: xmlsec with its OpenSSL back end, and xmlsec1, which verifies the tests' signatures.
    libxmlsec1-dev xmlsec1
    libsqlite3-dev libzstd-dev libcpp-httplib-dev libhttp-parser-dev libgtest-dev libbenchmark-dev libxcb1-dev
    fonts-dejavu-core xvfb xauth xdotool
    # The benchmarks measure beside the standard tools and time whole processes with these.
    curl xsltproc libxml2-utils time python3
    # The icon's sizes, the Debian package and the checks of what is installed.
    librsvg2-bin dpkg-dev file lintian desktop-file-utils appstream man-db bash-completion
    # bench/close_requests.sh: the close message of a window manager, and the screenshot of a tester.
    python3-xlib imagemagick
    # The mock service's HTTP server; a SOAP client no one here wrote calls it through its WSDL; wrk drives
    # bench/mock.sh.
    libmicrohttpd-dev python3-zeep wrk
    # The suites' HTML report opened in a headless browser by its test.
    chromium
    # bench/load.sh measures load runs beside wrk.
    wrk
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}"
fi
