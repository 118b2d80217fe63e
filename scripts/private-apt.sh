#!/bin/sh
# Runs apt-get on package lists of its own in DIR, for packages the system's list leaves
# out (Debian's non-free section, source packages): the same archives, suites and keys as
# the system's list, while the system's own apt state is not touched.
#
# Usage: scripts/private-apt.sh DIR non-free|source APT-GET-ARGUMENTS...
#   non-free  binary packages of the non-free component
#   source    source packages of the system's components
# DIR keeps the lists between calls; `update` fills them.
set -eu

usage() {
    echo "usage: $0 DIR non-free|source APT-GET-ARGUMENTS..." >&2
    exit 2
}
[ $# -ge 3 ] || usage
dir=$1
kind=$2
shift 2

system_sources=/etc/apt/sources.list.d/debian.sources
if [ ! -r "$system_sources" ]; then
    echo "private-apt: cannot read $system_sources" >&2
    exit 1
fi
mkdir -p "$dir/sources.list.d" "$dir/lists/partial" "$dir/cache/archives/partial"
case $kind in
    non-free) sed 's/^Components:.*/Components: non-free/' "$system_sources" ;;
    source) sed 's/^Types:.*/Types: deb-src/' "$system_sources" ;;
    *) usage ;;
esac >"$dir/sources.list.d/private.sources"

exec apt-get \
    -o Dir::Etc::SourceList=/dev/null \
    -o Dir::Etc::SourceParts="$dir/sources.list.d" \
    -o Dir::State::Lists="$dir/lists" \
    -o Dir::Cache="$dir/cache" \
    -o Debug::NoLocking=1 \
    -o APT::Sandbox::User=root \
    "$@"
