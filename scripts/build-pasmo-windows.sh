#!/usr/bin/env bash
# Builds a Windows pasmo.exe from Debian's own pasmo source package, for the end-to-end
# tests under wine. Usage: build-pasmo-windows.sh OUTPUT_DIR
# The result is OUTPUT_DIR/pasmo.exe, with what must travel with it (pasmo is under the
# GPL): OUTPUT_DIR/pasmo-COPYING.txt, its licence text, and OUTPUT_DIR/pasmo-source/, the
# Debian source package it was built from. A second call finds them there and does nothing.
# The source package is fetched through scripts/private-apt.sh, with its lists kept in
# OUTPUT_DIR/apt, so the system's apt configuration is untouched.
set -euo pipefail

out_dir=${1:?usage: build-pasmo-windows.sh OUTPUT_DIR}
mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)
result="$out_dir/pasmo.exe"
licence="$out_dir/pasmo-COPYING.txt"
source_package="$out_dir/pasmo-source"
if [[ -s "$result" && -s "$licence" && -d "$source_package" ]]; then
  exit 0
fi

compiler=x86_64-w64-mingw32-g++-posix
. "$(dirname "${BASH_SOURCE[0]}")/windows-from-debian-source.sh"
windows_build_needs "$compiler"
fetch_debian_source pasmo

# Pasmo is a handful of C++ files; the one value its configure script provides is VERSION,
# taken here from the package's changelog, so no cross configure is needed.
version=$(sed -n 's/^pasmo (\([^-)]*\).*/\1/p' "$tree/debian/changelog" | head -n 1)
objects="$out_dir/objects"
rm -rf "$objects"
mkdir -p "$objects"
# One compiler per source file at once: the build is then as long as its largest file.
find "$tree" -maxdepth 1 -name '*.cpp' -print0 |
  xargs -0 -P "$(nproc 2>/dev/null || echo 2)" -I{} sh -c \
    '"$1" -std=gnu++98 -O2 -w -DVERSION="\"$2\"" -c "$3" -o "$4/$(basename "$3" .cpp).o"' \
    sh "$compiler" "$version" {} "$objects"
"$compiler" -static -s -o "$result.partial" "$objects"/*.o
keep_debian_source pasmo
