#!/bin/sh
# Builds the example working folder with a freshly built cadenzor, the way a
# user would: copies examples/demo to BUILD_DIR/demo (the repository stays
# clean), assembles the game's tape there with pasmo --tapbas, runs cadenzor in
# it and prints the path of the finished tape.
#
# Usage: scripts/demo.sh BUILD_DIR
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
demo="$build/demo"

if [ ! -x "$build/cadenzor" ]; then
    echo "demo: $build/cadenzor has not been built" >&2
    exit 1
fi

rm -rf "$demo"
cp -R "$root/examples/demo" "$demo"
cd "$demo"
pasmo --err --tapbas game/game.asm game.tap
# cadenzor finds zx7 beside itself and pasmo on PATH; it ends with 1 when anything
# went wrong.
if ! "$build/cadenzor"; then
    echo "demo: cadenzor reported an error" >&2
    exit 1
fi

set -- "$demo"/out_*.tap
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    echo "demo: cadenzor did not write one finished tape in $demo" >&2
    exit 1
fi
echo "Finished tape: $1"
