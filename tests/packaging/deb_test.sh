#!/usr/bin/env bash
# `make deb`, then the package as a user and Debian's own checker see it: its contents and
# dependencies (listed, and the ones that matter checked), lintian with no errors, and the
# packaged cadenzor building the packaged example from a copy.
# Usage: deb_test.sh BUILD_DIR
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: deb_test.sh BUILD_DIR}" && pwd)
scratch=$(mktemp -d)
failures=0
# shellcheck source=tests/packaging/example_copy.sh
source "$root/tests/packaging/example_copy.sh"
fail() {
  echo "FAIL [deb]: $*" >&2
  failures=$((failures + 1))
}

version=$(head -n 1 "$root/VERSION")
package="$build/cadenzor_${version}_$(dpkg --print-architecture).deb"
rm -f "$package"
if ! make -s -C "$root" deb BUILD="$build" >"$scratch/make.log" 2>&1; then
  cat "$scratch/make.log" >&2
  fail "make deb failed"
fi
[[ -s $package ]] || fail "no $(basename "$package")"

echo "== $(basename "$package"): contents"
dpkg-deb --contents "$package" | tee "$scratch/contents" | awk '{print $1, $2, $6}'
echo "== dependencies"
depends=$(dpkg-deb --field "$package" Depends)
echo "$depends"

for name in usr/bin/cadenzor usr/bin/zx7 usr/share/man/man1/cadenzor.1.gz \
  usr/share/man/man1/zx7.1.gz usr/share/doc/cadenzor/copyright \
  usr/share/doc/cadenzor/changelog.gz usr/share/doc/cadenzor/README.md \
  usr/share/cadenzor/example/asm/cadenzor.asm usr/share/cadenzor/example/game.tap \
  usr/share/cadenzor/example/screen.scr usr/share/cadenzor/example/bin/music01.pt3; do
  grep -qE " \./$name\$" "$scratch/contents" || fail "$name missing"
done
[[ $(dpkg-deb --field "$package" Version) == "$version" ]] || fail "version is not $version"
grep -qE '(^|, )pasmo(,|$| )' <<<"$depends" || fail "no dependency on pasmo: $depends"
grep -qE '(^|, )libc6 ' <<<"$depends" || fail "no dependency on libc6: $depends"
! grep -qE ' \./usr/local/' "$scratch/contents" || fail "files under /usr/local"
! grep -qvE '^(d|-)[rwx-]{9} root/root ' "$scratch/contents" || fail "a file not owned by root"

echo "== lintian"
# Errors fail the test; warnings and notes are shown for whoever reads the log.
lintian --fail-on error --display-info "$package" 2>&1 | grep -v 'running with root privileges'
[[ ${PIPESTATUS[0]} == 0 ]] || fail "lintian reports errors"

# The packaged programs, unpacked where a user's system would have them, on a copy of the
# packaged example.
dpkg-deb --extract "$package" "$scratch/root"
grep -qx 'License: GPL-3+' "$scratch/root/usr/share/doc/cadenzor/copyright" ||
  fail "the copyright file does not name GPL-3+"
build_example_copy "$scratch/root/usr/share/cadenzor/example" "$scratch/mine" \
  "$scratch/root/usr/bin/cadenzor" "$scratch/run.log" "the packaged"

if ((failures > 0)); then
  echo "deb test: $failures failure(s); files kept in $scratch" >&2
  exit 1
fi
rm -rf "$scratch"
echo "deb test: passed"
