#!/usr/bin/env bash
# Builds WINDOWS_BUILD/cadenzor-VERSION-windows.zip from the Windows build: cadenzor.exe,
# zx7.exe, a README.txt and the licence COPYING.txt with CR LF line ends, and the example working folder from the
# install step (the one `make install` uses) with tools\zx7.exe and tools\pasmo.exe, the
# latter with its licence text and source. Prints the zip's path.
# Usage: make-windows-zip.sh WINDOWS_BUILD (built by `windows-tests.sh build`)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: make-windows-zip.sh WINDOWS_BUILD}" && pwd)
. "$root/scripts/release-facts.sh"
name="cadenzor-$version-windows"
work="$build/dist"
installed="$work/install"
folder="$work/$name"
zip="$build/$name.zip"

for needed in "$build/cadenzor.exe" "$build/zx7.exe" "$build/pasmo/pasmo.exe"; do
  if [[ ! -s $needed ]]; then
    echo "make-windows-zip.sh: $needed is missing (run scripts/windows-tests.sh build)" >&2
    exit 1
  fi
done

umask 022
rm -rf "$work"
mkdir -p "$folder"
cmake --install "$build" --prefix "$installed" >/dev/null
# Stripped keeping the link's own time stamp in the header (a plain strip writes the time
# of day there), so that the same build gives the same zip.
x86_64-w64-mingw32-strip --preserve-dates "$installed"/bin/*.exe
cp "$installed/bin/cadenzor.exe" "$installed/bin/zx7.exe" "$folder/"
cp -R "$installed/share/cadenzor/example" "$folder/example"
tools="$folder/example/tools"
mkdir -p "$tools"
cp "$installed/bin/zx7.exe" "$build/pasmo/pasmo.exe" "$build/pasmo/pasmo-COPYING.txt" "$tools/"
cp -R "$build/pasmo/pasmo-source" "$tools/pasmo-source"
# cadenzor.exe links the z80ex library: its licence and source travel beside it.
cp "$build/z80ex/z80ex-COPYING.txt" "$folder/"
cp -R "$build/z80ex/z80ex-source" "$folder/z80ex-source"
sed -e "s|@VERSION@|$version|" -e 's/$/\r/' "$root/packaging/windows/README.txt" >"$folder/README.txt"
sed -e 's/$/\r/' "$root/COPYING" >"$folder/COPYING.txt"

# Every entry dated by the last commit.
date_by_stamp "$folder"
rm -f "$zip"
(cd "$folder" && find . -mindepth 1 -print | LC_ALL=C sort | sed 's|^\./||' |
  TZ=UTC zip -q -X -D -@ "$zip")
echo "$zip"
