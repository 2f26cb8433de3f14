#!/bin/sh
# Makes a certificate authority for one test run and a certificate for localhost and 127.0.0.1
# signed by it,
# with Debian's openssl: DIR/NAME-ca.pem, DIR/NAME-ca.key, DIR/NAME-server.pem, DIR/NAME-server.key.
set -eu
dir=$1
name=$2
cd "$dir"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$name CA" -keyout "$name-ca.key" -out "$name-ca.pem"
# Both names: mbedTLS 2.28 (the Windows build's TLS) matches DNS names only.
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >"$name-server.ext"
openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout "$name-server.key" -out "$name-server.csr"
openssl x509 -req -in "$name-server.csr" -CA "$name-ca.pem" -CAkey "$name-ca.key" -CAcreateserial -days 2 \
    -extfile "$name-server.ext" -out "$name-server.pem"
