#!/bin/sh
# Peak memory of the program reading its settings file: a batch export (no phone, so no
# request) with a normal "Options.ini", with one of 8 KB of random bytes and with one single
# line of 20 MB. Prints the maximum resident set size of each run.
#   settings_memory.sh <path/to/vellora>
set -eu
EXE=${1:?path to vellora}
WORK=$(mktemp -d "${HOME:-/root}/.cache/vl-mem.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK"
run() {  # $1 = label; Options.ini already written
  rss=$(/usr/bin/time -f '%M' "$EXE" "WorkDir=$WORK" "/OutFile=$WORK/out.txt" 2>&1 >/dev/null | tail -1)
  echo "$1: max RSS ${rss} KB"
  rm -f "$WORK"/Options.ini*
}
printf '[Connection]\r\ncbExecAfterRun=0\r\n[WWW]\r\nPort=19778\r\n' > "$WORK/Options.ini"; run "normal settings file"
head -c 8192 /dev/urandom > "$WORK/Options.ini"; run "8 KB of random bytes"
{ printf '[WWW]\r\nPassword='; head -c 20971520 /dev/zero | tr '\0' 'A'; printf '\r\n'; } > "$WORK/Options.ini"; run "one line of 20 MB"
