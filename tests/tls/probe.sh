#!/usr/bin/env bash
# Runs the https probe tests: the test authority and certificates come from
# tls-station, with two that must not verify (a self-signed one and one for
# another host), and the tests run where the authority is trusted.
#
# Usage: probe.sh TEST_BINARY [gtest options]
# Needs the local station (scripts/station start) and 127.0.0.1:8443 free.
set -euo pipefail

bin="${1:?usage: $0 TEST_BINARY}"
shift
here="$(cd "$(dirname "$0")" && pwd)"
dir="$(mktemp -d "${TMPDIR:-/tmp}/tesmora-tls-probe.XXXXXX")"
trap '"$here/tls-station" stop "$dir" >/dev/null; rm -rf "$dir"' EXIT

"$here/tls-station" start "$dir"
(
  cd "$dir"
  umask 077
  # Signed by nobody the bundle knows.
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=127.0.0.1 \
    -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout self.key -out self.crt 2>/dev/null
  cat self.crt self.key >self-signed.pem
  # Signed by the trusted authority, for a name that is not the server's.
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=other.invalid \
    -keyout other.key -out other.csr 2>/dev/null
  printf 'subjectAltName=DNS:other.invalid\nextendedKeyUsage=serverAuth\n' >other.ext
  openssl x509 -req -in other.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 \
    -extfile other.ext -out other.crt 2>/dev/null
  cat other.crt other.key >other-host.pem
)
export TLS_DIR="$dir"
# Not exec: the trap stops stunnel afterwards.
"$here/tls-station" trust "$dir" "$bin" "$@"
