#!/usr/bin/env bash
# Runs a test program with a throw-away certificate authority trusted for
# it alone: the CA and the servers' certificates are made here, and the
# program runs in a private mount namespace in which the system's CA bundle
# is replaced by a copy with that CA added (tests/support/tls_kit.sh). The
# machine's trust store is never touched. The program finds the
# certificates in $RADIO_TLS_DIR:
#   ca.crt                    the trusted test CA
#   dobry.{crt,key}           127.0.0.1 and localhost, signed by it
#   obcy.{crt,key}            127.0.0.1 and localhost, signed by a CA nobody trusts
#   zla_nazwa.{crt,key}       another host's name, signed by the trusted CA
#   z_testowym_ca.sh <program> [arguments...]
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=../support/tls_kit.sh
. "$(dirname "$0")/../support/tls_kit.sh"

katalog=$(mktemp -d)
trap 'rm -rf "$katalog"' EXIT

tls_ca "$katalog" ca "Tesmora test CA"
tls_ca "$katalog" obce_ca "Untrusted test CA"
tls_cert "$katalog" dobry ca "IP:127.0.0.1,DNS:localhost"
tls_cert "$katalog" obcy obce_ca "IP:127.0.0.1,DNS:localhost"
tls_cert "$katalog" zla_nazwa ca "DNS:stream.example.invalid"
tls_bundle "$katalog" ca

export RADIO_TLS_DIR=$katalog
# In a subshell: the trap removes the certificates afterwards.
(tls_trust "$katalog" "$@")
