#!/bin/sh
# Fetches the Spectrum ROMs the test machines run (48K, 128K, +2, +2A/+3) from
# Debian's spectrum-roms package into a cache folder and prints the folder. The package lives in Debian's non-free
# section, which the system's package list leaves out, so apt works here from a
# private sources folder and private lists: the system's own apt state is not
# touched. Exits non-zero when a ROM cannot be had.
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

system_sources=/etc/apt/sources.list.d/debian.sources
if [ ! -r "$system_sources" ]; then
    echo "fetch-rom: cannot read $system_sources" >&2
    exit 1
fi

mkdir -p "$cache"
work=$(mktemp -d "$cache/rom-fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/sources.list.d" "$work/lists/partial" "$work/cache/archives/partial" "$work/deb"
: > "$work/sources.list"
# Same archives and suites as the system uses, but only the non-free component.
sed 's/^Components:.*/Components: non-free/' "$system_sources" \
    > "$work/sources.list.d/debian-non-free.sources"

apt_private() {
    apt-get -q \
        -o Dir::Etc::SourceList="$work/sources.list" \
        -o Dir::Etc::SourceParts="$work/sources.list.d" \
        -o Dir::State::Lists="$work/lists" \
        -o Dir::Cache="$work/cache" \
        "$@"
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
