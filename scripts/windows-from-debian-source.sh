# Sourced by build-pasmo-windows.sh and build-z80ex-windows.sh (after they set $out_dir,
# $result, $licence and $source_package): fetching a Debian source package through
# scripts/private-apt.sh, with its lists kept in $out_dir/apt, and keeping its licence and
# source beside the Windows build made from it.

# Stops unless every program named is there.
windows_build_needs() {
  local needed
  for needed in "$@" apt-get dpkg-source; do
    if ! command -v "$needed" >/dev/null; then
      echo "${0##*/}: $needed is missing (packages mingw-w64, dpkg-dev)" >&2
      exit 1
    fi
  done
}

# Unpacks source package $1 into $out_dir/source and sets $source_dir and $tree, its
# unpacked tree.
fetch_debian_source() {
  local package=$1
  apt_dir="$out_dir/apt"
  scripts_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  if ! ls "$apt_dir"/lists/*Sources* >/dev/null 2>&1; then
    private_apt -qq update
  fi
  source_dir="$out_dir/source"
  rm -rf "$source_dir"
  mkdir -p "$source_dir"
  (cd "$source_dir" && private_apt -qq source "$package" >/dev/null)
  tree=$(find "$source_dir" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1)
  if [[ -z "$tree" ]]; then
    echo "${0##*/}: apt-get source $package gave no source tree" >&2
    exit 1
  fi
}

private_apt() {
  sh "$scripts_dir/private-apt.sh" "$apt_dir" source "$@"
}

# Copies the source package $1 and its licence beside the result, then puts in place the
# result built as $result.partial: only a complete build is taken as done by a second call.
keep_debian_source() {
  local package=$1
  rm -rf "$source_package"
  mkdir -p "$source_package"
  cp "$source_dir"/"$package"_* "$source_package/"
  cp "$tree/debian/copyright" "$source_package/copyright.txt"
  cp "$tree/COPYING" "$licence"
  mv "$result.partial" "$result"
  echo "built $result"
}
