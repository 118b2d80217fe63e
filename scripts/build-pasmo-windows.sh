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
for needed in "$compiler" apt-get dpkg-source; do
  if ! command -v "$needed" >/dev/null; then
    echo "build-pasmo-windows.sh: $needed is missing (packages mingw-w64, dpkg-dev)" >&2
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
(cd "$source_dir" && private_apt -qq source pasmo >/dev/null)
tree=$(find "$source_dir" -mindepth 1 -maxdepth 1 -type d -name 'pasmo-*' | head -n 1)
if [[ -z "$tree" ]]; then
  echo "build-pasmo-windows.sh: apt-get source pasmo gave no source tree" >&2
  exit 1
fi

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
rm -rf "$source_package"
mkdir -p "$source_package"
cp "$source_dir"/pasmo_* "$source_package/"
cp "$tree/debian/copyright" "$source_package/copyright.txt"
cp "$tree/COPYING" "$licence"
mv "$result.partial" "$result"
echo "built $result"
