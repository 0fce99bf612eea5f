#!/usr/bin/env bash
# Makes, once, the demo service's own small certificate authority and a server certificate for
# 127.0.0.1 and localhost signed directly by it: FOLDER/ca.crt, FOLDER/server.crt, FOLDER/server.key.
# A complete set already in FOLDER is kept. The authority's key is not kept.
set -euo pipefail
dir=${1:?usage: make-demo-certificates.sh FOLDER}
if [ -s "$dir/ca.crt" ] && [ -s "$dir/server.crt" ] && [ -s "$dir/server.key" ]; then
    exit 0
fi
mkdir -p "$dir"
umask 077
work=$(mktemp -d "$dir/.new.XXXXXX")
trap 'rm -rf "$work"' EXIT

quiet() { "$@" >"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }; }

quiet openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -subj "/CN=qevtester demo CA" \
    -keyout "$work/ca.key" -out "$work/ca.crt" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
quiet openssl req -new -newkey rsa:2048 -nodes -sha256 -subj "/CN=127.0.0.1" \
    -keyout "$work/server.key" -out "$work/server.csr"
printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature,keyEncipherment" \
    "extendedKeyUsage=serverAuth" "subjectAltName=IP:127.0.0.1,DNS:localhost" >"$work/server.ext"
quiet openssl x509 -req -in "$work/server.csr" -CA "$work/ca.crt" -CAkey "$work/ca.key" \
    -set_serial "0x$(openssl rand -hex 15)" -days 825 -sha256 -extfile "$work/server.ext" -out "$work/server.crt"

chmod 644 "$work/ca.crt" "$work/server.crt"
mv -f "$work/server.key" "$dir/server.key"
mv -f "$work/server.crt" "$dir/server.crt"
mv -f "$work/ca.crt" "$dir/ca.crt"
