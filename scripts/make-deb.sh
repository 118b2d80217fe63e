#!/usr/bin/env bash
# Builds BUILD_DIR/cadenzor_VERSION_ARCH.deb with dpkg-deb from the install step that
# `make install` runs (prefix /usr, programs stripped), plus what Debian asks of a package:
# compressed man pages, a copyright file and changelog in /usr/share/doc/cadenzor, the
# shared-library dependencies and md5sums. Prints the package's path.
# Usage: make-deb.sh BUILD_DIR
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: make-deb.sh BUILD_DIR}" && pwd)
. "$root/scripts/release-facts.sh"
arch=$(dpkg --print-architecture)
work="$build/deb"
stage="$work/cadenzor_${version}_${arch}"
package="$build/cadenzor_${version}_${arch}.deb"

umask 022
rm -rf "$work"
mkdir -p "$stage/DEBIAN"
DESTDIR="$stage" cmake --install "$build" --prefix /usr --strip >/dev/null

doc="$stage/usr/share/doc/cadenzor"
gzip -9n "$stage"/usr/share/man/man1/*.1
install -m 0644 "$root/packaging/debian/copyright" "$doc/copyright"
# One entry for this release, dated by the last commit.
maintainer=$(sed -n 's/^Maintainer: //p' "$root/packaging/debian/control.in")
{
  printf 'cadenzor (%s) unstable; urgency=medium\n\n' "$version"
  printf '  * Release %s.\n\n' "$version"
  printf ' -- %s  %s\n' "$maintainer" "$(LC_ALL=C date -u -R -d "@$stamp")"
} | gzip -9n >"$doc/changelog.gz"
chmod 0644 "$doc/changelog.gz"

# dpkg-shlibdeps reads the package names from a debian/control; a stub one is enough.
mkdir -p "$work/shlibs/debian"
printf 'Source: cadenzor\n\nPackage: cadenzor\nArchitecture: any\n' >"$work/shlibs/debian/control"
shlibs=$(cd "$work/shlibs" &&
  dpkg-shlibdeps -O -e"$stage/usr/bin/cadenzor" -e"$stage/usr/bin/zx7" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
depends="pasmo${shlibs:+, $shlibs}"

size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
sed -e "s|@VERSION@|$version|" -e "s|@ARCH@|$arch|" -e "s|@SIZE@|$size|" \
  -e "s|@DEPENDS@|$depends|" "$root/packaging/debian/control.in" >"$stage/DEBIAN/control"
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

# Every file dated by the last commit, which dpkg-deb also takes for the archive's members,
# so that the same build gives the same package.
date_by_stamp "$stage"
SOURCE_DATE_EPOCH=$stamp dpkg-deb --root-owner-group -Zxz --build "$stage" "$package" >/dev/null
echo "$package"
