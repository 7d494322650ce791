#!/bin/sh
# Starts the program in its own folder, which holds the catalogue, the skin and the pictures it reads.
here=$(dirname "$(readlink -f "$0")")
cd "$here/../lib/zelvano-ipad-converter" || exit 1
exec ./VideoConverter "$@"
