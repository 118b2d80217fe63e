#!/usr/bin/env bash
# The Windows program, cross-compiled with mingw-w64 and tested under wine.
#   windows-tests.sh build   configure and build build-windows/ (cadenzor.exe, zx7.exe, the
#                            unit tests, the test helpers) and the Windows pasmo.exe
#   windows-tests.sh test    build, make the zip, then run the unit tests and the end-to-end
#                            tests (the zip's example among them) under wine
# Environment: WINDOWS_BUILD (default build-windows) and NATIVE_BUILD (default build, the
# Linux build whose finished tape the Windows one must equal; `make test` builds it first).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
action=${1:-}
build_dir=${WINDOWS_BUILD:-build-windows}
native_dir=${NATIVE_BUILD:-build}
jobs=$(nproc 2>/dev/null || echo 2)
[[ $build_dir == /* ]] || build_dir="$root/$build_dir"
[[ $native_dir == /* ]] || native_dir="$root/$native_dir"

require() {
  local missing=()
  for program in "$@"; do
    command -v "$program" >/dev/null || missing+=("$program")
  done
  if [[ ${#missing[@]} -gt 0 ]]; then
    echo "windows-tests.sh: missing ${missing[*]} (Debian packages mingw-w64, wine, wine64)" >&2
    exit 1
  fi
}

# A private wine prefix in the build folder, made quietly once. Nothing may wait for a
# display, and a file that wine cannot open itself must never reach the host's browser.
prepare_wine() {
  require wine wineboot wineserver
  export WINEPREFIX="$build_dir/wineprefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winebrowser.exe=d"
  export LC_ALL=C.UTF-8
  unset DISPLAY WAYLAND_DISPLAY
  if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    mkdir -p "$build_dir"
    if ! wineboot -i >"$build_dir/wineboot.log" 2>&1; then
      cat "$build_dir/wineboot.log" >&2
      echo "windows-tests.sh: wineboot failed" >&2
      exit 1
    fi
  fi
}

# Ends the wine server of our own prefix, which would otherwise linger for a few seconds.
stop_wine() {
  if [[ -n ${WINEPREFIX:-} ]]; then
    wineserver -k 2>/dev/null || true
  fi
}

build() {
  require x86_64-w64-mingw32-g++-posix cmake
  # The build itself may start the test binary under wine (test discovery), so the private
  # prefix is in place first.
  prepare_wine
  local started=$SECONDS
  # The built-in Spectrum's Z80: Debian has libz80ex for the host only.
  scripts/build-z80ex-windows.sh "$build_dir/z80ex"
  cmake -S . -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZ80EX_INCLUDE_DIR="$build_dir/z80ex/include" \
    -DZ80EX_LIBRARY="$build_dir/z80ex/lib/libz80ex.a"
  cmake --build "$build_dir" -j "$jobs"
  scripts/build-pasmo-windows.sh "$build_dir/pasmo"
  echo "windows build: $((SECONDS - started)) s"
}

run_tests() {
  local started=$SECONDS binary
  [[ -f "$build_dir/cadenzor_tests.exe" ]] || {
    echo "windows-tests.sh: no cadenzor_tests.exe in $build_dir" >&2
    exit 1
  }
  # Every unit-test binary the Windows build made (the tool's, zx7's, ...). A hung test is
  # cut off rather than holding up CI; each binary takes seconds.
  local failed=()
  for binary in "$build_dir"/*_tests.exe; do
    echo "== $(basename "$binary") under wine"
    # Wine on a loaded machine now and then fails to start a binary at all (no line of
    # output, a non-zero exit); a second start tells that apart from a failing test.
    timeout 600 wine "$binary" </dev/null || {
      echo "== $(basename "$binary") again under wine"
      timeout 600 wine "$binary" </dev/null
    } || failed+=("$(basename "$binary")")
  done
  echo "windows unit tests: $((SECONDS - started)) s"
  if [[ ${#failed[@]} -gt 0 ]]; then
    echo "windows-tests.sh: failed under wine: ${failed[*]}" >&2
    exit 1
  fi
  started=$SECONDS
  tests/windows/end_to_end.sh "$build_dir" "$native_dir"
  echo "windows end-to-end tests: $((SECONDS - started)) s"
}

case "$action" in
  build)
    trap stop_wine EXIT
    build
    ;;
  test)
    trap stop_wine EXIT
    build
    scripts/make-windows-zip.sh "$build_dir"
    run_tests
    ;;
  *)
    echo "usage: windows-tests.sh build|test" >&2
    exit 2
    ;;
esac
