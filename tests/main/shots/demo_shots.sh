#!/usr/bin/env bash
# Screenshots of a demonstration run as a user sees it: the phones window (on an X server of
# its own with a window manager, so that its caption shows) and the web page, each after the
# second request cycle (spending and the top-up show).
#   bash tests/main/shots/demo_shots.sh [build folder] [output folder]
# Needs Xvfb, twm, curl and python3; the program's own folders are a fresh home below the
# build folder, so the user's own demonstration and settings stay as they are.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../../build}" && pwd)"
out="$(mkdir -p "${2:-$here/../../../docs/screenshots}" && cd "${2:-$here/../../../docs/screenshots}" && pwd)"
tmp="$(mktemp -d "$build/demo-shots-XXXXXX")"
home="$tmp/home"
mkdir -p "$home/run"
chmod 700 "$home/run"
display=":$((100 + RANDOM % 400))"

Xvfb "$display" -screen 0 1280x800x24 -fbdir "$tmp" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
demo=""
cleanup() {
  [ -n "$demo" ] && kill "$demo" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
sleep 1
LC_ALL=C.UTF-8 DISPLAY="$display" twm -f "$here/twmrc" >/dev/null 2>&1 &

export DISPLAY="$display" HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
  XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb QTWEBENGINE_DISABLE_SANDBOX=1 \
  QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
"$build/vellora" --demo >"$tmp/out.txt" 2>"$tmp/err.txt" &
demo=$!

wait_for() {  # wait_for <seconds> <command…>
  local limit=$1
  shift
  for ((i = 0; i < limit * 2; i++)); do
    if "$@"; then return 0; fi
    sleep 0.5
  done
  echo "demo_shots: gave up waiting for: $*" >&2
  exit 1
}
page_has() { curl -s "$address" | iconv -f cp1251 -t utf-8 | grep -q "$1"; }

wait_for 60 grep -q "^Demo web page: " "$tmp/out.txt"
address="$(sed -n 's/^Demo web page: //p' "$tmp/out.txt")"
echo "web page: $address"
wait_for 180 page_has "76.25"   # the first cycle has reached the last phone
"$build/vellora" QueryNow
wait_for 180 page_has "67.85"   # and the second one
"$build/vellora" ShowHide
sleep 3
python3 "$here/xwd2png.py" "$tmp/Xvfb_screen0" "$out/demo_phones_window.png"
QT_QPA_PLATFORM=offscreen "$build/tests/main/page_shot" "$address" "$out/demo_web_page.png" 870 230 2>/dev/null
"$build/vellora" Close
wait "$demo" || true
demo=""
echo "written: $out/demo_phones_window.png $out/demo_web_page.png"
