#!/usr/bin/env bash
# Runs the https probe tests: the test authority and certificates come from
# tls-station, with two that must not verify (a self-signed one and one for
# another host), and the tests run where the authority is trusted. The
# program finds them in $RADIO_TLS_DIR.
#
# Usage: probe.sh TEST_BINARY [gtest options]
# Needs the local station (scripts/station start) and 127.0.0.1:8443 free.
set -euo pipefail

bin="${1:?usage: $0 TEST_BINARY}"
shift
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source-path=SCRIPTDIR source=../support/tls_kit.sh
. "$here/../support/tls_kit.sh"
dir="$(mktemp -d "${TMPDIR:-/tmp}/tesmora-tls-probe.XXXXXX")"
trap '"$here/tls-station" stop "$dir" >/dev/null; rm -rf "$dir"' EXIT

"$here/tls-station" start "$dir"
# Signed by nobody the bundle knows.
tls_cert "$dir" self-signed "" "IP:127.0.0.1,DNS:localhost"
# Signed by the trusted authority, for a name that is not the server's.
tls_cert "$dir" other-host ca "DNS:other.invalid"
export RADIO_TLS_DIR="$dir"
# In a subshell: the trap stops stunnel afterwards.
(tls_trust "$dir" "$bin" "$@")
