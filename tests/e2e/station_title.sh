#!/usr/bin/env bash
# The local station's titles reach a listener byte for byte: Polish letters
# in UTF-8 and characters that mean something in a query string, read back
# from the ICY metadata of a fresh connection and from the server's status.
#
# Usage: station_title.sh   (the station must be running)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
station="$root/scripts/station"
readonly URL=http://127.0.0.1:8014/stream
readonly FIRST_TITLE="Tesmora - Na żywo"

titles=(
  "Zażółć gęślą jaźń – ĄĘŚĆŻŹŃÓŁ"
  "Rock & Roll 100% + więcej? a=b #1"
  "Łódź"
  "$FIRST_TITLE"
)

# The title in a new listener's first metadata block, as the raw bytes'
# UTF-8 text; the status page's title as a second opinion.
icy_title() {
  python3 - "$URL" <<'EOF'
import re, sys, urllib.request
req = urllib.request.Request(sys.argv[1], headers={"Icy-MetaData": "1"})
with urllib.request.urlopen(req, timeout=10) as r:
    metaint = int(r.headers["icy-metaint"])
    r.read(metaint)
    block = r.read(r.read(1)[0] * 16).rstrip(b"\0")
m = re.fullmatch(rb"StreamTitle='(.*)';(.*)", block, re.S)
print(m.group(1).decode("utf-8") if m else "<no title in %r>" % block)
EOF
}

status_title() {
  python3 -c '
import json, sys, urllib.request
with urllib.request.urlopen("http://127.0.0.1:8014/status-json.xsl", timeout=5) as r:
    s = json.load(r)["icestats"]["source"]
print((s[0] if isinstance(s, list) else s).get("title", "<none>"))'
}

failures=0
# The table ends with the station's first title; after a failure it is put
# back all the same for the tests that follow.
trap '[ "$failures" -eq 0 ] || "$station" title "$FIRST_TITLE" >/dev/null 2>&1 || true' EXIT
for t in "${titles[@]}"; do
  if ! "$station" title "$t"; then
    echo "FAIL: scripts/station title refused '$t'"
    failures=$((failures + 1))
    continue
  fi
  got="$(icy_title)"
  st="$(status_title)"
  if [ "$got" = "$t" ] && [ "$st" = "$t" ]; then
    echo "ok: '$t'"
  else
    echo "FAIL: set '$t', stream metadata '$got', status '$st'"
    failures=$((failures + 1))
  fi
done
echo "titles checked: ${#titles[@]}, wrong: $failures"
[ "$failures" -eq 0 ]
