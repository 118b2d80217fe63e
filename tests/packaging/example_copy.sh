# shellcheck shell=bash
# Sourced by the packaging tests, which define fail(). What a new user does with an
# installed example folder: copy it and build the copy with the installed cadenzor, with no
# display, pasmo from PATH and zx7 from beside cadenzor.
# Usage: build_example_copy EXAMPLE_DIR COPY_DIR CADENZOR LOG WHAT
# (WHAT names the programs in failure messages, as in "the packaged cadenzor").
build_example_copy() {
  local example=$1 copy=$2 cadenzor=$3 log=$4 what=$5 status
  cp -R "$example" "$copy"
  (cd "$copy" && env -u DISPLAY -u WAYLAND_DISPLAY PATH=/usr/bin:/bin \
    "$cadenzor" /v </dev/null >"$log" 2>&1)
  status=$?
  if [[ $status != 0 ]]; then
    cat "$log" >&2
    fail "$what cadenzor exited $status on a copy of the example"
  fi
  grep -qF "$(dirname "$cadenzor")/zx7" "$log" || fail "$what zx7 was not used"
  [[ -s $copy/out_loader.tap ]] || fail "no out_loader.tap in the copy"
}
