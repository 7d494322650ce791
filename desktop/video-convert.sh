#!/usr/bin/env bash
# Runs video-convert in the program's folder (it reads the catalogue there). File and folder arguments are
# made absolute first, so that they still name what the caller meant.
here=$(dirname "$(readlink -f "$0")")
prog="$here/../lib/zelvano-ipad-converter"
absolute() { case "$1" in /*) printf '%s' "$1" ;; *) printf '%s' "$PWD/$1" ;; esac; }
args=()
next=""
for a in "$@"; do
  case "$next" in
    path) args+=("$(absolute "$a")"); next=""; continue ;;
    value) args+=("$a"); next=""; continue ;;
  esac
  case "$a" in
    --out) next=path; args+=("$a") ;;
    --out=*) args+=("--out=$(absolute "${a#--out=}")") ;;
    --profile | --jobs) next=value; args+=("$a") ;;
    -*) args+=("$a") ;;
    *) args+=("$(absolute "$a")") ;;
  esac
done
cd "$prog" || exit 1
exec ./video-convert "${args[@]}"
