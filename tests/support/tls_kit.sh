# shellcheck shell=bash
# Throw-away TLS for tests and benchmarks: certificate authorities and
# server certificates made for one run, stunnel in front of a local plain
# server, and a command run where such an authority is trusted. Nothing on
# the machine trusts it: tls_trust runs the command in a private mount
# namespace in which the system's CA bundle file also holds it (libcurl and
# libVLC's GnuTLS both read that file). Sourced; needs tests/e2e/desktop.sh
# (sourced here when it is not yet).

if ! declare -F desk_wait_until >/dev/null; then
  # shellcheck source-path=SCRIPTDIR source=../e2e/desktop.sh
  . "$(dirname "${BASH_SOURCE[0]}")/../e2e/desktop.sh"
fi

TLS_SYSTEM_BUNDLE=/etc/ssl/certs/ca-certificates.crt

# tls_ca DIR NAME SUBJECT: an authority, DIR/NAME.crt and DIR/NAME.key.
tls_ca() {
  (
    umask 077
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "/CN=$3" \
      -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
      -keyout "$1/$2.key" -out "$1/$2.crt" 2>/dev/null
  )
  chmod 644 "$1/$2.crt"
}

# tls_cert DIR NAME CA SUBJECT_ALT_NAME: a server certificate signed by the
# authority DIR/CA.{crt,key}, or self-signed when CA is empty: DIR/NAME.crt,
# DIR/NAME.key, and both in DIR/NAME.pem (as stunnel takes them).
tls_cert() {
  local dir="$1" name="$2" ca="$3" san="$4"
  (
    umask 077
    if [ -z "$ca" ]; then
      openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "/CN=$name" \
        -addext "subjectAltName=$san" -keyout "$dir/$name.key" -out "$dir/$name.crt" 2>/dev/null
    else
      openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=$name" \
        -keyout "$dir/$name.key" -out "$dir/$name.csr" 2>/dev/null
      printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" \
        "extendedKeyUsage=serverAuth" "subjectAltName=$san" >"$dir/$name.ext"
      openssl x509 -req -in "$dir/$name.csr" -CA "$dir/$ca.crt" -CAkey "$dir/$ca.key" -CAcreateserial \
        -days 2 -extfile "$dir/$name.ext" -out "$dir/$name.crt" 2>/dev/null
      rm -f "$dir/$name.csr" "$dir/$name.ext"
    fi
    cat "$dir/$name.crt" "$dir/$name.key" >"$dir/$name.pem"
  )
  chmod 644 "$dir/$name.crt"
}

# tls_bundle DIR CA: DIR/bundle.crt, the system's bundle with DIR/CA.crt added.
tls_bundle() {
  cat "$TLS_SYSTEM_BUNDLE" "$1/$2.crt" >"$1/bundle.crt"
  chmod 644 "$1/bundle.crt"
}

# tls_trust DIR COMMAND...: replaces this shell with COMMAND (the same process
# id: whoever started it waits on, and may signal, COMMAND itself), run with
# DIR/bundle.crt standing in for the system's bundle. In a subshell when the
# caller has more to do afterwards.
tls_trust() {
  local dir="$1"
  shift
  [ -s "$dir/bundle.crt" ] || desk_fail "no bundle in $dir"
  # shellcheck disable=SC2016  # expanded by the inner shell
  exec unshare -m --propagation private bash -c \
    'mount --bind "$1" "$2" && shift 2 && exec "$@"' _ "$dir/bundle.crt" "$TLS_SYSTEM_BUNDLE" "$@"
}

# The stunnel of DIR (DIR/stunnel.pid) when it is alive.
tls_stunnel_pid() {
  local pid
  [ -s "$1/stunnel.pid" ] || return 1
  pid="$(tr -dc 0-9 <"$1/stunnel.pid")"
  [ -n "$pid" ] && [ -d "/proc/$pid" ] || return 1
  case "$(readlink "/proc/$pid/exe" 2>/dev/null)" in
    */stunnel4 | */stunnel) echo "$pid" ;;
    *) return 1 ;;
  esac
}

# tls_stunnel_start DIR PORT TARGET_PORT PEM: stunnel on 127.0.0.1:PORT in
# front of 127.0.0.1:TARGET_PORT with the certificate and key of PEM, in a
# session of its own (a test runner waits for the caller's output to close),
# its log in DIR/stunnel.log; returns once PORT takes connections.
tls_stunnel_start() {
  local dir="$1" port="$2" target="$3" pem="$4"
  cat >"$dir/stunnel.conf" <<EOF
foreground = yes
pid =
debug = notice
output = $dir/stunnel.log
[station]
accept = 127.0.0.1:$port
connect = 127.0.0.1:$target
cert = $pem
EOF
  : >"$dir/stunnel.log"
  # shellcheck disable=SC2016  # expanded by the inner shell
  setsid bash -c 'echo $$ >"$1"; exec stunnel4 "$2"' _ "$dir/stunnel.pid" "$dir/stunnel.conf" \
    </dev/null >>"$dir/stunnel.log" 2>&1 &
  if ! desk_wait_until 10 desk_port_open "$port"; then
    tail -n 20 "$dir/stunnel.log" >&2 || true
    return 1
  fi
}

# tls_stunnel_stop DIR: ends the stunnel of DIR (none running is fine).
tls_stunnel_stop() {
  local pid
  if pid="$(tls_stunnel_pid "$1")"; then
    kill -TERM "$pid" 2>/dev/null || true
    desk_wait_until 5 tls_stunnel_gone "$1" || kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$1/stunnel.pid"
}

tls_stunnel_gone() { ! tls_stunnel_pid "$1" >/dev/null; }
