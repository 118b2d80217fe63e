#!/usr/bin/env bash
# Builds a Windows libz80ex.a (the Z80 that cadenzor's built-in Spectrum runs on) from
# Debian's own z80ex source package with mingw-w64, for the Windows cadenzor.exe.
# Usage: build-z80ex-windows.sh OUTPUT_DIR
# The result is OUTPUT_DIR/lib/libz80ex.a and OUTPUT_DIR/include/z80ex/*.h, with what must
# travel with a program linked with it (z80ex is under the GPL): OUTPUT_DIR/z80ex-COPYING.txt,
# its licence text, and OUTPUT_DIR/z80ex-source/, the Debian source package it was built
# from. A second call finds them there and does nothing. The source package is fetched
# through scripts/private-apt.sh, with its lists kept in OUTPUT_DIR/apt.
set -euo pipefail

out_dir=${1:?usage: build-z80ex-windows.sh OUTPUT_DIR}
mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)
result="$out_dir/lib/libz80ex.a"
licence="$out_dir/z80ex-COPYING.txt"
source_package="$out_dir/z80ex-source"
if [[ -s "$result" && -s "$licence" && -d "$source_package" ]]; then
  exit 0
fi

compiler=x86_64-w64-mingw32-gcc-posix
archiver=x86_64-w64-mingw32-ar
. "$(dirname "${BASH_SOURCE[0]}")/windows-from-debian-source.sh"
windows_build_needs "$compiler" "$archiver"
fetch_debian_source z80ex

# The library is one C file that includes the opcode tables; its CMake list only sets the
# byte order and the version, given here directly (the version from the package's changelog).
version=$(sed -n 's/^z80ex (\([^-)]*\).*/\1/p' "$tree/debian/changelog" | head -n 1)
IFS=. read -r api major minor <<<"$version"
objects="$out_dir/objects"
rm -rf "$objects"
mkdir -p "$objects" "$out_dir/lib" "$out_dir/include/z80ex"
"$compiler" -O2 -w -DWORDS_LITTLE_ENDIAN -DZ80EX_VERSION_STR="$version" \
  -DZ80EX_API_REVISION="$api" -DZ80EX_VERSION_MAJOR="$major" -DZ80EX_VERSION_MINOR="$minor" \
  -DZ80EX_RELEASE_TYPE= -I"$tree" -I"$tree/include" -c "$tree/z80ex.c" -o "$objects/z80ex.o"
rm -f "$result.partial"
"$archiver" rcs "$result.partial" "$objects/z80ex.o"
cp "$tree"/include/*.h "$out_dir/include/z80ex/"
keep_debian_source z80ex
