#!/bin/sh
# Makes the certificates of the credential tests with openssl into the folder given: an authority
# (ca.pem), a server certificate for localhost and 127.0.0.1 (server.pem, server.key), and client
# certificates: client.pem with client.key, the same key encrypted (client-encrypted.key, password
# "pem-pass"), the same as PKCS#12 (client.p12, password "p12-pass"), one of another authority
# (stranger.pem/.key), and one expired and one not valid yet (expired.pem, future.pem; key client.key).
set -eu
dir=$1
mkdir -p "$dir"
cd "$dir"
quiet() { "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }; }
quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 -subj "/CN=qev test authority"
quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout other-ca.key -out other-ca.pem -days 30 -subj "/CN=another authority"
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' > server.ext
quiet openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "/CN=localhost"
quiet openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 30 -extfile server.ext
printf 'extendedKeyUsage=clientAuth\n' > client.ext
quiet openssl req -newkey rsa:2048 -nodes -keyout client.key -out client.csr -subj "/CN=qev client"
quiet openssl x509 -req -in client.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out client.pem -days 30 -extfile client.ext
quiet openssl pkey -in client.key -out client-encrypted.key -aes256 -passout pass:pem-pass
quiet openssl pkcs12 -export -in client.pem -inkey client.key -certfile ca.pem -out client.p12 -passout pass:p12-pass -name "qev client"
quiet openssl req -newkey rsa:2048 -nodes -keyout stranger.key -out stranger.csr -subj "/CN=stranger"
quiet openssl x509 -req -in stranger.csr -CA other-ca.pem -CAkey other-ca.key -CAcreateserial -out stranger.pem -days 30 -extfile client.ext
# Dated certificates need "openssl ca", whose start and end dates can be given.
mkdir -p ca-db
: > ca-db/index.txt
cat > ca.cnf <<CNF
[ca]
default_ca = test
[test]
database = ca-db/index.txt
new_certs_dir = ca-db
serial = ca-db/serial
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
[any]
commonName = supplied
CNF
echo 1000 > ca-db/serial
quiet openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in client.csr -out expired.pem -notext \
    -startdate 20200101000000Z -enddate 20200201000000Z
quiet openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in client.csr -out future.pem -notext \
    -startdate 20990101000000Z -enddate 20990201000000Z
