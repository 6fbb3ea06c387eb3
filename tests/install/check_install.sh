#!/usr/bin/env bash
# Installs a finished build into a scratch prefix and packs it with CPack as a
# .deb, then looks at both the way a desktop, AppStream and dpkg will:
#   - every file in its place, nothing else installed, icons of the right size;
#   - the launcher (desktop-file-validate) and the AppStream file
#     (appstreamcli validate --no-net; warnings are shown, errors fail);
#   - the installed program, started in the launcher's working directory,
#     finds its pictures (no "Nowy błąd: 7") and keeps running;
#   - the package: name, version, section, Depends, file list, modes, owners.
# Usage: check_install.sh BUILD_DIR SOURCE_DIR VERSION PREFIX BINDIR DATADIR
#   PREFIX is the prefix the build was configured with (the program and the
#   launcher name paths under it); BINDIR and DATADIR are relative to it.
set -euo pipefail
[ $# -eq 6 ] || { echo "usage: $0 BUILD_DIR SOURCE_DIR VERSION PREFIX BINDIR DATADIR" >&2; exit 2; }
build=$1 src=$2 version=$3 prefix=${4%/} bindir=$5 datadir=$6

app_id=pl.tesmora.Player
pkg=tesmora-player
icon_sizes=(16 32 48 256)
pictures=(tesmora.ico tesmora.png vumeter.gif)

for tool in cmake cpack dpkg dpkg-deb desktop-file-validate appstreamcli od; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d)
player_pid=""
cleanup() {
  if [ -n "$player_pid" ]; then kill "$player_pid" 2>/dev/null || true; wait "$player_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
section() { echo "== $*"; }

# What an install must hold, relative to the prefix: path and mode.
expected=("$bindir/radio_player 755")
for f in "${pictures[@]}"; do expected+=("$datadir/$pkg/$f 644"); done
expected+=("$datadir/applications/$pkg.desktop 644")
expected+=("$datadir/metainfo/$app_id.metainfo.xml 644")
for s in "${icon_sizes[@]}"; do expected+=("$datadir/icons/hicolor/${s}x${s}/apps/$pkg.png 644"); done
expected+=("$datadir/doc/$pkg/copyright 644")
# Documentation may come and go; anything else in the tree is a mistake
# (a test program, a static library, a header ...).
allowed_extra() { case "$1" in "$datadir/doc/$pkg/"* | "$datadir/man/"*) return 0 ;; esac; return 1; }

# check_file_set LABEL FILE: FILE holds the regular files found, one relative path a line.
check_file_set() {
  local label=$1 found=$2 entry path
  for entry in "${expected[@]}"; do
    path=${entry% *}
    grep -qxF -- "$path" "$found" || fail "$label: $path is missing"
  done
  while IFS= read -r path; do
    printf '%s\n' "${expected[@]% *}" | grep -qxF -- "$path" && continue
    allowed_extra "$path" || fail "$label: unexpected file $path"
  done <"$found"
}

# PNG width and height from the IHDR chunk.
png_size() {
  local b
  read -ra b < <(od -An -tu1 -N24 -v "$1" | tr -s ' \n' '  ')
  [ "${#b[@]}" -eq 24 ] || { echo "not-png"; return; }
  [ "${b[*]:0:8}" = "137 80 78 71 13 10 26 10" ] || { echo "not-png"; return; }
  echo "$(((b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19]))x$(((b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23]))"
}

# ---------------------------------------------------------------------------
section "cmake --install into a scratch prefix"
root=$work/root
if ! cmake --install "$build" --prefix "$root" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "FAIL: cmake --install" >&2
  exit 1
fi
(cd "$root" && find . -type f | sed 's|^\./||' | sort) >"$work/tree.txt"
check_file_set "tree" "$work/tree.txt"
[ -x "$root/$bindir/radio_player" ] || fail "tree: $bindir/radio_player is not executable"
for f in "${pictures[@]}"; do
  [ -f "$root/$datadir/$pkg/$f" ] && { cmp -s "$src/assets/$f" "$root/$datadir/$pkg/$f" || fail "tree: $f differs from assets/$f"; }
done
for s in "${icon_sizes[@]}"; do
  icon=$root/$datadir/icons/hicolor/${s}x${s}/apps/$pkg.png
  [ -f "$icon" ] || continue
  got=$(png_size "$icon")
  [ "$got" = "${s}x${s}" ] || fail "icon ${s}x${s}: the file is $got"
done
# names_datadir PROGRAM: the program names the data directory it was built
# for (where it looks for its icon); Qt keeps the literal as UTF-16, so the
# zero bytes go before searching (grep reads on to the end: with -q it would
# stop early, and tr's broken pipe would fail the pipeline).
names_datadir() { tr -d '\000' <"$1" | grep -acF -- "$prefix/$datadir/$pkg/" >/dev/null; }
names_datadir "$root/$bindir/radio_player" ||
  fail "the program does not name $prefix/$datadir/$pkg as its data directory"

# ---------------------------------------------------------------------------
section "launcher"
desktop=$root/$datadir/applications/$pkg.desktop
if [ -f "$desktop" ]; then
  if ! desktop-file-validate "$desktop" >"$work/dfv.txt" 2>&1; then
    fail "desktop-file-validate rejects $pkg.desktop"
  fi
  sed 's/^/  /' "$work/dfv.txt"
  key() { sed -n "s/^$1=//p" "$desktop" | head -n1; }
  while IFS='|' read -r k want; do
    got=$(key "$k")
    [ "$got" = "$want" ] || fail "launcher: $k is '$got', expected '$want'"
  done <<EOF
Type|Application
Name|Tesmora Player
Exec|$prefix/$bindir/radio_player
Path|$prefix/$datadir/$pkg
Icon|$pkg
Terminal|false
Categories|AudioVideo;Audio;Player;
EOF
  [ -n "$(key 'Comment\[pl\]')" ] || fail "launcher: no Polish Comment"
else
  fail "no launcher to check"
fi

# ---------------------------------------------------------------------------
section "AppStream metadata"
meta=$root/$datadir/metainfo/$app_id.metainfo.xml
if [ -f "$meta" ]; then
  if ! appstreamcli validate --no-net "$meta" >"$work/asv.txt" 2>&1; then
    fail "appstreamcli validate reports errors"
  fi
  sed 's/^/  /' "$work/asv.txt"
  # The whole tree: the launcher and icons the metadata leads to. This
  # command fails on warnings as well, so only its errors count here.
  appstreamcli validate-tree --no-net "$root" >"$work/astree.txt" 2>&1 || true
  sed 's/^/  /' "$work/astree.txt"
  if grep -q '^ *E: ' "$work/astree.txt"; then fail "appstreamcli validate-tree reports errors"; fi
  tag() { sed -n "s|.*<$1[^>]*>\([^<]*\)</$1>.*|\1|p" "$meta" | head -n1; }
  [ "$(tag id)" = "$app_id" ] || fail "metainfo: id is '$(tag id)', expected $app_id"
  [ "$(tag launchable)" = "$pkg.desktop" ] || fail "metainfo: launchable '$(tag launchable)' is not the installed launcher"
  newest=$(sed -n 's/.*<release [^>]*version="\([^"]*\)".*/\1/p' "$meta" | head -n1)
  [ "$newest" = "$version" ] || fail "metainfo: newest release is '$newest', the project is $version"
else
  fail "no metainfo to check"
fi

# ---------------------------------------------------------------------------
section "installed program started from its data directory"
# run_installed DIR: starts the installed program in DIR, reads its start-up
# lines, stops it.
run_installed() {
  (cd "$1" && exec env QT_QPA_PLATFORM=offscreen "$root/$bindir/radio_player") >"$work/out" 2>"$work/err" &
  player_pid=$!
  # Its start-up lines come before the window; wait for the first, then a
  # little longer for any that follow.
  for _ in $(seq 150); do
    [ -s "$work/out" ] && break
    kill -0 "$player_pid" 2>/dev/null || break
    sleep 0.1
  done
  sleep 1
  sed 's/^/  /' "$work/out"
  if ! kill -0 "$player_pid" 2>/dev/null; then
    fail "the installed program ended on its own"
    sed 's/^/  stderr: /' "$work/err" >&2
  fi
  local first
  first=$(head -n1 "$work/out")
  case "$first" in
    "Nowy błąd: 0 "* | "Nowy błąd: 1 "*) ;;
    *) fail "unexpected first line from the installed program: '$first'" ;;
  esac
  if grep -q '^Nowy błąd: 7 ' "$work/out"; then
    fail "the installed program did not find its pictures in $datadir/$pkg"
  fi
  kill "$player_pid" 2>/dev/null || true
  wait "$player_pid" 2>/dev/null || true
  player_pid=""
}
# The launcher's Path=, moved into the scratch prefix.
if [ -d "$root/$datadir/$pkg" ] && [ -x "$root/$bindir/radio_player" ]; then
  run_installed "$root/$datadir/$pkg"
else
  fail "nothing installed to start"
fi

# ---------------------------------------------------------------------------
section "Debian package (cpack -G DEB)"
mkdir -p "$work/pkg"
if ! (cd "$work/pkg" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack" >&2
  exit 1
fi
debs=("$work"/pkg/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: expected one .deb, found: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
arch=$(dpkg --print-architecture)
echo "  $(basename "$deb")"
[ "$(basename "$deb")" = "${pkg}_${version}_${arch}.deb" ] || fail "package file name $(basename "$deb")"

dpkg-deb --info "$deb" >"$work/info.txt" || fail "dpkg-deb --info cannot read the package"
sed 's/^/  /' "$work/info.txt"
field() { dpkg-deb --field "$deb" "$1"; }
while IFS='|' read -r k want; do
  got=$(field "$k")
  [ "$got" = "$want" ] || fail "package: $k is '$got', expected '$want'"
done <<EOF
Package|$pkg
Version|$version
Section|sound
Architecture|$arch
EOF
[[ $(field Maintainer) == *"<"*"@"*">" ]] || fail "package: Maintainer '$(field Maintainer)' has no address"
# Depends as bare package names, one a line.
field Depends | tr ',|' '\n' | sed 's/(.*)//; s/^ *//; s/ *$//; /^$/d' | sort -u >"$work/depends.txt"
for d in libvlc5 vlc-plugin-base libqt6widgets6 libqt6gui6 libqt6core6 fonts-liberation; do
  grep -qxF "$d" "$work/depends.txt" || fail "package: Depends lacks $d"
done

# File list: "mode owner/group size date time ./path".
dpkg-deb --contents "$deb" >"$work/contents.txt"
awk '$1 ~ /^-/ {print $6}' "$work/contents.txt" | sed "s|^\./${prefix#/}/||" | sort >"$work/deb-files.txt"
awk -v p="./${prefix#/}/" '$1 ~ /^-/ && index($6, p) != 1 {print $6}' "$work/contents.txt" >"$work/outside.txt"
[ -s "$work/outside.txt" ] && fail "package: files outside $prefix: $(tr '\n' ' ' <"$work/outside.txt")"
check_file_set "package" "$work/deb-files.txt"
cmp -s "$work/tree.txt" "$work/deb-files.txt" || fail "package and cmake --install hold different files: $(diff "$work/tree.txt" "$work/deb-files.txt" | grep '^[<>]' | tr '\n' ' ')"
declare -A mode_text=([755]=-rwxr-xr-x [644]=-rw-r--r--)
for entry in "${expected[@]}"; do
  path=${entry% *} mode=${entry##* }
  line=$(awk -v p="./${prefix#/}/$path" '$6 == p' "$work/contents.txt")
  [ -n "$line" ] || continue
  read -r m owner _ <<<"$line"
  [ "$m" = "${mode_text[$mode]}" ] || fail "package: $path has mode $m, expected ${mode_text[$mode]}"
  [ "$owner" = "root/root" ] || fail "package: $path belongs to $owner"
done
# The data files are the very ones `cmake --install` puts down.
dpkg-deb -x "$deb" "$work/deb-root"
for entry in "${expected[@]}"; do
  path=${entry% *}
  [ "$path" = "$bindir/radio_player" ] && continue
  [ -f "$work/deb-root/$prefix/$path" ] && [ -f "$root/$path" ] || continue
  cmp -s "$work/deb-root/$prefix/$path" "$root/$path" || fail "package: $path differs from the installed one"
done
names_datadir "$work/deb-root/$prefix/$bindir/radio_player" ||
  fail "package: the program does not name $prefix/$datadir/$pkg as its data directory"

echo
if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "install and package: all checks passed"
