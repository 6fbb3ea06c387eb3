#!/usr/bin/env bash
# Builds the program the way its Debian package is built (prefix /usr, no
# tests), installs it into a scratch prefix and packs it with CPack as a .deb,
# then looks at both the way a desktop, AppStream, man, dpkg and lintian will:
#   - every file in its place, nothing else installed, icons of the right size;
#   - the launcher (desktop-file-validate) and the AppStream file
#     (appstreamcli validate --no-net; warnings are shown, errors fail);
#   - the manual page (Polish, UTF-8, renders without groff warnings, has a
#     whatis line, states the built-in addresses) and the Debian changelog;
#   - the installed program, started in the launcher's working directory,
#     finds its pictures (no "Nowy błąd: 7") and keeps running;
#   - the program, installed and packaged, hardened as Debian builds its
#     packages, as checksec reads it: full RELRO, a stack canary, NX, PIE and
#     fortified libc calls;
#   - the package: name, version, section, Depends, Recommends, file list,
#     modes, owners, and lintian without errors or warnings, and without
#     any hardening tag among its informational ones;
#   - README's Installing section, the changelog and the manual page name
#     the packages that Depends and Recommends hold.
# Usage: check_install.sh PKG_BUILD_DIR SOURCE_DIR VERSION [CMAKE_ARG...]
#   PKG_BUILD_DIR is configured (with the CMAKE_ARGs, which must give
#   -DCMAKE_INSTALL_PREFIX=/usr) and built here; it may be reused.
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: $0 PKG_BUILD_DIR SOURCE_DIR VERSION [CMAKE_ARG...]" >&2; exit 2; }
build=$1 src=$2 version=$3
shift 3
cmake_args=("$@")
prefix=/usr bindir=bin datadir=share mandir=share/man
deb_version=$version-1

app_id=pl.tesmora.Player
pkg=tesmora-player
icon_sizes=(16 32 48 256)
pictures=(tesmora.ico tesmora.png vumeter.gif)

for tool in cmake cpack dpkg dpkg-deb dpkg-parsechangelog desktop-file-validate appstreamcli od man lexgrog lintian \
  objdump ldd checksec; do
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
expected+=("$datadir/doc/$pkg/changelog.Debian.gz 644")
expected+=("$mandir/man1/radio_player.1.gz 644")
expected+=("$datadir/lintian/overrides/$pkg 644")
# Anything else in the tree is a mistake (a test program, a static library,
# a header, an uncompressed page ...).
allowed_extra() { return 1; }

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

# gzip_debian FILE: compressed the way Debian wants (checked by lintian too):
# no file name and no time stamp in the header, so equal input gives equal bytes.
gzip_debian() {
  local b
  read -ra b < <(od -An -tu1 -N8 -v "$1")
  [ "${b[0]}" = 31 ] && [ "${b[1]}" = 139 ] || return 1
  [ $((b[3] & 8)) -eq 0 ] && [ "${b[4]}${b[5]}${b[6]}${b[7]}" = 0000 ]
}

# ---------------------------------------------------------------------------
section "configure and build for /usr"
started=$SECONDS
if ! { cmake -S "$src" -B "$build" "${cmake_args[@]}" && cmake --build "$build" -j2; } >"$work/build.log" 2>&1; then
  tail -n 60 "$work/build.log" >&2
  echo "FAIL: the package build" >&2
  exit 1
fi
grep -qxF "CMAKE_INSTALL_PREFIX:PATH=$prefix" "$build/CMakeCache.txt" ||
  { echo "FAIL: $build is not configured for $prefix" >&2; exit 1; }
echo "  built in $((SECONDS - started)) s"

# hardened LABEL PROGRAM: what checksec reads in PROGRAM is what Debian's
# build flags give: RELRO with every symbol bound at start (full RELRO), a
# stack canary, a non-executable stack, a position-independent executable,
# and libc calls that glibc checks (its _chk functions, FORTIFY).
hardened() {
  local label=$1 program=$2 relro canary nx pie fortify fortified fortifiable
  if ! checksec --output=csv --file="$program" >"$work/checksec.csv" 2>&1; then
    fail "$label: checksec cannot read the program: $(cat "$work/checksec.csv")"
    return
  fi
  IFS=, read -r relro canary nx pie _ _ _ fortify fortified fortifiable _ <"$work/checksec.csv"
  echo "  checksec ($label): $relro, $canary, $nx, $pie, FORTIFY $fortify ($fortified of $fortifiable fortifiable calls)"
  [ "$relro" = "Full RELRO" ] || fail "$label: $relro, not full RELRO (-z relro -z now)"
  [ "$canary" = "Canary found" ] || fail "$label: no stack canary (-fstack-protector-strong)"
  [ "$nx" = "NX enabled" ] || fail "$label: the stack is executable"
  [ "$pie" = "PIE enabled" ] || fail "$label: not a position-independent executable"
  [ "$fortify" = "Yes" ] && [ "${fortified:-0}" -gt 0 ] || fail "$label: no fortified libc call (-D_FORTIFY_SOURCE)"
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
hardened "installed" "$root/$bindir/radio_player"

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
section "manual page and changelog"
page=$root/$mandir/man1/radio_player.1.gz
if [ -f "$page" ]; then
  gzip_debian "$page" || fail "radio_player.1.gz: not gzip, or the header keeps a name or a time stamp"
  # man prints groff's warnings on standard error; the page is read as UTF-8.
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$work/man.txt" 2>"$work/man.err" ||
    fail "man cannot show radio_player.1"
  if [ -s "$work/man.err" ]; then
    fail "man warns about radio_player.1"
    sed 's/^/  /' "$work/man.err" >&2
  fi
  whatis=$(lexgrog "$page" 2>&1 || true)
  echo "  $whatis"
  [[ $whatis == *'"radio_player - '* ]] || fail "radio_player.1: no whatis line (NAZWA section)"
  gzip -dc "$page" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1 || fail "radio_player.1 is not UTF-8"
  # Its sections, in Polish, and what the page must tell: the program's
  # files and every built-in address with the value this build has.
  for want in NAZWA SKŁADNIA OPIS "USTAWIENIA WBUDOWANE" PLIKI \
    tesmora.png vumeter.gif "$prefix/$datadir/$pkg/" "400 × 250" "ver.$version" \
    RADIO_STREAM_URL RADIO_TEST_URL RADIO_WWW RADIO_WWW10; do
    grep -qF -- "$want" "$work/man.txt" || fail "radio_player.1 does not show '$want'"
  done
  for var in RADIO_STREAM_URL RADIO_TEST_URL RADIO_WWW RADIO_WWW10; do
    value=$(sed -n "s/^$var:[A-Z]*=//p" "$build/CMakeCache.txt")
    grep -qF -- "$value" "$work/man.txt" || fail "radio_player.1 does not give $var's value $value"
  done
else
  fail "no manual page"
fi
changelog=$root/$datadir/doc/$pkg/changelog.Debian.gz
if [ -f "$changelog" ]; then
  gzip_debian "$changelog" || fail "changelog.Debian.gz: not gzip, or the header keeps a name or a time stamp"
  gzip -dc "$changelog" >"$work/changelog"
  got=$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>"$work/dpc.err") || fail "dpkg-parsechangelog rejects the changelog: $(cat "$work/dpc.err")"
  [ "$got" = "$deb_version" ] || fail "changelog: newest entry is '$got', the package is $deb_version"
else
  fail "no changelog.Debian.gz"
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
[ "$(basename "$deb")" = "${pkg}_${deb_version}_${arch}.deb" ] || fail "package file name $(basename "$deb")"

dpkg-deb --info "$deb" >"$work/info.txt" || fail "dpkg-deb --info cannot read the package"
sed 's/^/  /' "$work/info.txt"
field() { dpkg-deb --field "$deb" "$1"; }
while IFS='|' read -r k want; do
  got=$(field "$k")
  [ "$got" = "$want" ] || fail "package: $k is '$got', expected '$want'"
done <<EOF
Package|$pkg
Version|$deb_version
Section|sound
Architecture|$arch
EOF
[[ $(field Maintainer) == *"<"*"@"*">" ]] || fail "package: Maintainer '$(field Maintainer)' has no address"
# Depends as bare package names, one a line.
field Depends | tr ',|' '\n' | sed 's/(.*)//; s/^ *//; s/ *$//; /^$/d' | sort -u >"$work/depends.txt"
for d in libvlc5 libvlc-bin vlc-plugin-base xdg-utils qt6-translations-l10n libqt6widgets6 libqt6gui6 \
  libqt6core6 fonts-liberation; do
  grep -qxF "$d" "$work/depends.txt" || fail "package: Depends lacks $d"
done
field Recommends | tr ',|' '\n' | sed 's/(.*)//; s/^ *//; s/ *$//; /^$/d' | sort -u >"$work/recommends.txt"
grep -qxF qt6-wayland "$work/recommends.txt" || fail "package: Recommends lacks qt6-wayland"

# What README, the changelog and the manual page say the package needs.
# Depends holds the names they list and, from dpkg-shlibdeps, the packages
# of the libraries the program links; Recommends holds just the names.
# linked_packages PROGRAM: the packages of the libraries PROGRAM names as
# NEEDED, found where the dynamic linker finds them (a merged /usr may give
# either spelling of the path).
linked_packages() {
  local so path
  for so in $(objdump -p "$1" | awk '$1 == "NEEDED" {print $2}'); do
    path=$(ldd "$1" | awk -v s="$so" '$1 == s {print $3}')
    { dpkg -S "$path" || dpkg -S "/usr$path" || dpkg -S "${path#/usr}"; } 2>/dev/null | head -n1 | cut -d: -f1
  done | sort -u
}
# listed TEXT PHRASE: the package names listed after PHRASE up to the end of
# its sentence or clause (a '.' or ';'), with parenthesised remarks and
# backquotes left out, separated by commas and "and"; prose is skipped.
listed() {
  printf '%s\n' "$1" | tr '\n' ' ' | tr -s ' ' | sed 's/([^)]*)//g; s/`//g' |
    grep -oiP "$2 \K[^.;]*" | head -n1 | sed 's/ and /,/g' | tr ',' '\n' |
    sed 's/^ *//; s/ *$//' | grep -xE '[a-z0-9][a-z0-9+.-]+' | sort -u || true
}
# same_names LABEL WANT GOT: GOT (text) names the packages of WANT (file).
same_names() {
  [ "$3" = "$(cat "$2")" ] ||
    fail "$1 lists '$(echo $3)', the package has '$(echo $(cat "$2"))'"
}
linked_packages "$root/$bindir/radio_player" >"$work/linked.txt"
[ -s "$work/linked.txt" ] || fail "no package found for the libraries radio_player links"
grep -vxF -f "$work/linked.txt" "$work/depends.txt" >"$work/depends-own.txt" || true
readme_installing=$(sed -n '/^## Installing/,/^## [^I]/p' "$src/README.md")
changes=$(dpkg-parsechangelog -l "$work/changelog" -S Changes 2>/dev/null || true)
man_text=$(cat "$work/man.txt" 2>/dev/null || true)
same_names "README (Installing) as Depends" "$work/depends-own.txt" "$(listed "$readme_installing" "depends on")"
same_names "README (Installing) as Recommends" "$work/recommends.txt" "$(listed "$readme_installing" "recommends")"
same_names "the changelog as Depends" "$work/depends-own.txt" "$(listed "$changes" "depends on")"
same_names "the changelog as Recommends" "$work/recommends.txt" "$(listed "$changes" "recommends")"
same_names "the manual page as Depends" "$work/depends-own.txt" "$(listed "$man_text" "od pakietów")"
same_names "the manual page as Recommends" "$work/recommends.txt" "$(listed "$man_text" "zaleca pakiety")"
echo "  Depends beyond the linked libraries: $(echo $(cat "$work/depends-own.txt"))"
echo "  Recommends: $(echo $(cat "$work/recommends.txt"))"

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
hardened "package, stripped" "$work/deb-root/$prefix/$bindir/radio_player"

# lintian as Debian's archive runs it; its tags are kept to errors and
# warnings that fail, the informational ones are shown, and a hardening tag
# fails at any level (lintian gives a missing fortification or immediate
# binding only as information). The few overridden tags carry their reason
# in the package (share/lintian/overrides).
section "lintian"
lintian_args=(--fail-on "error,warning" --display-info)
[ "$(id -u)" -eq 0 ] && lintian_args+=(--allow-root)
started=$SECONDS
if ! lintian "${lintian_args[@]}" "$deb" >"$work/lintian.txt" 2>&1; then
  fail "lintian reports errors or warnings"
fi
sed 's/^/  /' "$work/lintian.txt"
echo "  lintian took $((SECONDS - started)) s"
grep -q '^[EW]: ' "$work/lintian.txt" && fail "lintian: $(grep -c '^[EW]: ' "$work/lintian.txt") error/warning tag(s)"
grep -q '^[A-Z]: [^ ]*: hardening-' "$work/lintian.txt" &&
  fail "lintian: $(grep -o 'hardening-[a-z-]*' "$work/lintian.txt" | sort -u | tr '\n' ' ')"

echo
if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "install and package: all checks passed"
