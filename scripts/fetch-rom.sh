#!/bin/sh
# Fetches the Spectrum ROMs the test machines run (48K, 128K, +2, +2A/+3) from
# Debian's spectrum-roms package into a cache folder and prints the folder. The
# package lives in Debian's non-free section, which the system's package list
# leaves out, so it comes through scripts/private-apt.sh. Exits non-zero when a ROM cannot be had.
#
# Usage: scripts/fetch-rom.sh CACHE_DIR
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 CACHE_DIR" >&2
    exit 2
fi
cache=$1
roms="48 128-0 128-1 plus2-0 plus2-1 plus3-0 plus3-1 plus3-2 plus3-3"
missing=
for name in $roms; do
    [ -s "$cache/$name.rom" ] || missing=yes
done
if [ -z "$missing" ]; then
    echo "$cache"
    exit 0
fi

mkdir -p "$cache"
# An absolute work folder: the download runs from inside it.
work=$(cd "$(mktemp -d "$cache/rom-fetch.XXXXXX")" && pwd)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/deb"

private_apt=$(cd "$(dirname "$0")" && pwd)/private-apt.sh
apt_private() {
    sh "$private_apt" "$work/apt" non-free -q "$@"
}

if ! apt_private update >"$work/update.log" 2>&1; then
    cat "$work/update.log" >&2
    echo "fetch-rom: apt-get update of the non-free lists failed" >&2
    exit 1
fi
if ! (cd "$work/deb" && apt_private download spectrum-roms) >"$work/download.log" 2>&1; then
    cat "$work/download.log" >&2
    echo "fetch-rom: apt-get download spectrum-roms failed" >&2
    exit 1
fi

deb=$(ls "$work"/deb/spectrum-roms_*.deb 2>/dev/null | head -n 1)
if [ -z "$deb" ]; then
    echo "fetch-rom: no spectrum-roms package was downloaded" >&2
    exit 1
fi
dpkg-deb -x "$deb" "$work/root"
for name in $roms; do
    found=$(find "$work/root" -name "$name.rom" -type f | head -n 1)
    if [ -z "$found" ]; then
        echo "fetch-rom: $name.rom is not in $(basename "$deb")" >&2
        exit 1
    fi
    size=$(wc -c < "$found")
    if [ "$size" -ne 16384 ]; then
        echo "fetch-rom: $found has $size bytes, not 16384" >&2
        exit 1
    fi
    # Move into place atomically so that parallel test runs never see half a ROM.
    cp "$found" "$work/$name.rom"
    mv "$work/$name.rom" "$cache/$name.rom"
done
echo "$cache"
