#!/usr/bin/env bash
# Removes what `make install` put in DESTDIR + PREFIX. The install step itself is run into
# a scratch folder to learn what it installs, so the list of files is kept nowhere else.
# Usage: DESTDIR=... uninstall.sh BUILD_DIR PREFIX
set -euo pipefail

build=${1:?usage: uninstall.sh BUILD_DIR PREFIX}
prefix=${2:?usage: uninstall.sh BUILD_DIR PREFIX}
target="${DESTDIR:-}$prefix"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch" "$scratch.log"' EXIT

# Nothing is built here: what this build would install must be built already.
if [[ ! -f $build/cmake_install.cmake ]] ||
  ! DESTDIR="$scratch" cmake --install "$build" --prefix "$prefix" >"$scratch.log" 2>&1; then
  echo "uninstall.sh: $build is not the build that was installed (run make install first)" >&2
  exit 1
fi
cd "$scratch$prefix"
while IFS= read -r -d '' entry; do
  if [[ -e $target/$entry || -L $target/$entry ]]; then
    rm -f "$target/$entry"
    echo "removed $target/$entry"
  fi
done < <(find . \( -type f -o -type l \) -printf '%P\0')
# Folders of our own go too once they are empty; shared ones (bin, share/man/man1) stay.
while IFS= read -r -d '' folder; do
  case "/$folder/" in
    */cadenzor/*) rmdir "$target/$folder" 2>/dev/null || true ;;
  esac
done < <(find . -mindepth 1 -depth -type d -printf '%P\0')
