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
for needed in "$compiler" "$archiver" apt-get dpkg-source; do
  if ! command -v "$needed" >/dev/null; then
    echo "build-z80ex-windows.sh: $needed is missing (packages mingw-w64, dpkg-dev)" >&2
    exit 1
  fi
done

apt_dir="$out_dir/apt"
scripts_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
private_apt() {
  sh "$scripts_dir/private-apt.sh" "$apt_dir" source "$@"
}
if ! ls "$apt_dir"/lists/*Sources* >/dev/null 2>&1; then
  private_apt -qq update
fi

source_dir="$out_dir/source"
rm -rf "$source_dir"
mkdir -p "$source_dir"
(cd "$source_dir" && private_apt -qq source z80ex >/dev/null)
tree=$(find "$source_dir" -mindepth 1 -maxdepth 1 -type d -name 'z80ex-*' | head -n 1)
if [[ -z "$tree" ]]; then
  echo "build-z80ex-windows.sh: apt-get source z80ex gave no source tree" >&2
  exit 1
fi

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
rm -rf "$source_package"
mkdir -p "$source_package"
cp "$source_dir"/z80ex_* "$source_package/"
cp "$tree/debian/copyright" "$source_package/copyright.txt"
cp "$tree/COPYING" "$licence"
mv "$result.partial" "$result"
echo "built $result"
