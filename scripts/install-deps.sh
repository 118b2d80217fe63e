#!/usr/bin/env bash
# Installs the Debian packages of scripts/debian-packages.txt that the given groups need and
# that are missing. The build group is always among them.
#   install-deps.sh [GROUP]...   (build, test, windows, deb, fuzz)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
groups=(build "$@")
wanted=()
while read -r package listed; do
  [[ -z $package || $package == \#* ]] && continue
  [[ -z $listed ]] && listed=test
  for group in "${groups[@]}"; do
    if [[ " $listed " == *" $group "* ]]; then
      wanted+=("$package")
      break
    fi
  done
done <"$here/debian-packages.txt"
missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Run 'sudo make deps' (or install them with apt-get) and try again." >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
