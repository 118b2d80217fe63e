#!/usr/bin/env bash
# `make install` into a scratch DESTDIR with a PREFIX of its own, then what a new user does
# next: copy the installed example folder and build it with the installed cadenzor, which
# must use the installed zx7 beside it. Last, `make uninstall` must leave nothing behind.
# Usage: install_test.sh BUILD_DIR
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: install_test.sh BUILD_DIR}" && pwd)
scratch=$(mktemp -d)
destdir="$scratch/destdir"
prefix=/opt/cadenzor-test
installed="$destdir$prefix"
failures=0
# shellcheck source=tests/packaging/example_copy.sh
source "$root/tests/packaging/example_copy.sh"
fail() {
  echo "FAIL [install]: $*" >&2
  failures=$((failures + 1))
}

if ! make -s -C "$root" install BUILD="$build" DESTDIR="$destdir" PREFIX="$prefix" \
  >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log" >&2
  fail "make install failed"
fi

expected=(
  bin/cadenzor
  bin/zx7
  share/man/man1/cadenzor.1
  share/man/man1/zx7.1
  share/doc/cadenzor/README.md
  share/cadenzor/example/README.md
  share/cadenzor/example/asm/cadenzor.asm
  share/cadenzor/example/bin/music01.pt3
  share/cadenzor/example/game/game.asm
  share/cadenzor/example/game.tap
  share/cadenzor/example/screen.scr
)
for name in "${expected[@]}"; do
  [[ -s $installed/$name ]] || fail "$prefix/$name not installed"
done
for name in bin/cadenzor bin/zx7; do
  [[ -x $installed/$name ]] || fail "$prefix/$name is not executable"
done
[[ -z $(find "$installed/share/cadenzor" -name .gitattributes) ]] || fail ".gitattributes installed"
grep -q "$prefix/share/cadenzor/example" "$installed/share/man/man1/cadenzor.1" ||
  fail "the man page does not name the installed example folder"
# Both forms of every option, and the licence, as a reader of the page sees them.
page=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$installed/share/man/man1/cadenzor.1")
for form in "/b" "--basic" "/nc" "--no-cleanup" "/v" "-v" "--verbose" "/tap:" "--tap=" "/var:" \
  "--var=" "-o" "--output=" "--no-launch" "NO_COLOR" "GPL-3.0-or-later"; do
  grep -qF -- "$form" <<<"$page" || fail "the man page does not name $form"
done

version=$(head -n 1 "$root/VERSION")
[[ $("$installed/bin/cadenzor" --version) == "cadenzor $version" ]] ||
  fail "installed cadenzor --version: $("$installed/bin/cadenzor" --version 2>&1)"

# The user's own folder, from a copy; pasmo comes from PATH, zx7 from beside cadenzor.
mine="$scratch/my game"
build_example_copy "$installed/share/cadenzor/example" "$mine" "$installed/bin/cadenzor" \
  "$scratch/run.log" "the installed"

# The example as `make demo` builds it, with the build tree's cadenzor: the same tapes.
reference="$build/demo"
env -u DISPLAY -u WAYLAND_DISPLAY "$root/scripts/demo.sh" "$build" </dev/null >/dev/null 2>&1 ||
  fail "the build tree's cadenzor failed on the example"
cmp -s "$installed/share/cadenzor/example/game.tap" "$reference/game.tap" ||
  fail "the installed game.tap differs from one made in the example folder"
cmp -s "$mine/out_loader.tap" "$reference/out_loader.tap" ||
  fail "the installed example's tape differs from the build tree's"

if ! make -s -C "$root" uninstall BUILD="$build" DESTDIR="$destdir" PREFIX="$prefix" \
  >"$scratch/uninstall.log" 2>&1; then
  cat "$scratch/uninstall.log" >&2
  fail "make uninstall failed"
fi
left=$(find "$installed" -type f -o -type l)
[[ -z $left ]] || fail "left after make uninstall: $left"
[[ ! -e $installed/share/cadenzor && ! -e $installed/share/doc/cadenzor ]] ||
  fail "cadenzor's own folders left after make uninstall"

if ((failures > 0)); then
  echo "install test: $failures failure(s); files kept in $scratch" >&2
  exit 1
fi
rm -rf "$scratch"
echo "install test: passed"
