# Sourced by make-deb.sh and make-windows-zip.sh (after they set $root): what every release
# package shares, so that both are numbered and dated alike.
version=$(head -n 1 "$root/VERSION")
# The time of the last commit, so that the same build gives the same package.
stamp=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}

# Dates every file and folder below $1 by $stamp.
date_by_stamp() {
  find "$1" -exec touch -h -d "@$stamp" {} +
}
