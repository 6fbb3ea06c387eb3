#!/usr/bin/env bash
# Runs a test program with a throw-away certificate authority trusted for
# it alone: the CA and the servers' certificates are made here, and the
# program runs in a private mount namespace in which the system's CA bundle
# is replaced by a copy with that CA added. The machine's trust store is
# never touched. The program finds the certificates in $RADIO_TLS_DIR:
#   ca.crt                    the trusted test CA
#   dobry.{crt,key}           127.0.0.1 and localhost, signed by it
#   obcy.{crt,key}            127.0.0.1 and localhost, signed by a CA nobody trusts
#   zla_nazwa.{crt,key}       another host's name, signed by the trusted CA
#   z_testowym_ca.sh <program> [arguments...]
set -euo pipefail

systemowy=/etc/ssl/certs/ca-certificates.crt
katalog=$(mktemp -d)
trap 'rm -rf "$katalog"' EXIT

urzad() {  # name, common name
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -keyout "$katalog/$1.key" -out "$katalog/$1.crt" -subj "/CN=$2" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}
serwer() {  # name, CA name, subjectAltName
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$katalog/$1.key" -out "$katalog/$1.csr" -subj "/CN=$1" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$3" >"$katalog/$1.ext"
  openssl x509 -req -in "$katalog/$1.csr" -CA "$katalog/$2.crt" -CAkey "$katalog/$2.key" -CAcreateserial \
    -days 2 -extfile "$katalog/$1.ext" -out "$katalog/$1.crt" 2>/dev/null
}

urzad ca "Tesmora test CA"
urzad obce_ca "Untrusted test CA"
serwer dobry ca "IP:127.0.0.1,DNS:localhost"
serwer obcy obce_ca "IP:127.0.0.1,DNS:localhost"
serwer zla_nazwa ca "DNS:stream.example.invalid"
cat "$systemowy" "$katalog/ca.crt" >"$katalog/bundle.crt"

export RADIO_TLS_DIR=$katalog
set +e
unshare --mount --propagation private bash -c \
  'mount --bind "$RADIO_TLS_DIR/bundle.crt" "$0" && exec "$@"' "$systemowy" "$@"
wynik=$?
exit "$wynik"
