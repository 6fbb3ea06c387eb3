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
icy_title() { python3 "$root/tests/support/icy_title.py" "$URL"; }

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
