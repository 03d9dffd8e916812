#!/usr/bin/env bash
# Runs the program in a Wayland session without a screen: Weston's headless backend with
# XWayland. Shows which window system the program chose (XWayland's xcb when the session
# offers it, see docs/wayland.md), opens the phones window with a second start ("ShowHide"),
# takes a picture of the session, and ends the program with "Close".
# Needs `scripts/deps.sh --packaging` (weston, xwayland).
#
#   scripts/wayland-run.sh [program] [picture.png]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
exe="$(realpath "${1:-$here/build/vellora}")"
shot="${2:-}"

rt="$(mktemp -d)"
chmod 700 "$rt"
# Not under the temporary folder: the program would ask whether it may run from there.
work="$here/build/wayland-run"
rm -rf "$work"
mkdir -p "$work/home"
printf '[Connection]\r\ncbExecAfterRun=0\r\n' >"$work/Options.ini"
# The program beside its work folder, so its log lies there.
ln "$exe" "$work/vellora" 2>/dev/null || cp "$exe" "$work/vellora"
exe="$work/vellora"
weston_pid=""
prog_pid=""
cleanup() {
  [ -n "$prog_pid" ] && kill "$prog_pid" 2>/dev/null || true
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null || true
  rm -rf "$rt"
}
trap cleanup EXIT

XDG_RUNTIME_DIR="$rt" weston --backend=headless-backend.so --use-pixman --xwayland --debug \
  --socket=wayland-vl --width=1024 --height=768 --idle-time=0 --log="$rt/weston.log" &
weston_pid=$!
for _ in $(seq 1 100); do grep -q 'xserver listening on display' "$rt/weston.log" 2>/dev/null && break; sleep 0.1; done
display="$(grep -o 'xserver listening on display :[0-9]*' "$rt/weston.log" | awk '{print $NF}')"
echo "weston $(weston --version | awk '{print $2}'): Wayland socket wayland-vl, XWayland display $display"

run() {
  env -u QT_QPA_PLATFORM -u DISPLAY XDG_RUNTIME_DIR="$rt" WAYLAND_DISPLAY=wayland-vl DISPLAY="$display" \
    XDG_SESSION_TYPE=wayland HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu "$exe" "WorkDir=$work" "$@"
}
run >"$work/out.txt" 2>&1 &
prog_pid=$!
for _ in $(seq 1 150); do [ -S "$rt/vellora.sock" ] && break; sleep 0.2; done
[ -S "$rt/vellora.sock" ] && echo "vellora running (pid $prog_pid)"
run ShowHide
sleep 3
if [ -n "$shot" ]; then
  (cd "$rt" && XDG_RUNTIME_DIR="$rt" WAYLAND_DISPLAY=wayland-vl weston-screenshooter >/dev/null 2>&1 || true)
  pic="$(ls "$rt"/wayland-screenshot-*.png 2>/dev/null | head -1 || true)"
  if [ -n "$pic" ]; then cp "$pic" "$shot" && echo "picture: $shot"; else echo "no picture taken"; fi
fi
run Close
wait "$prog_pid" && echo "vellora ended with code 0" || echo "vellora ended with code $?"
prog_pid=""
echo "--- program log (window system, tray, windows):"
iconv -f cp1251 -t utf-8 "$work/vellora.log.txt" 2>/dev/null |
  grep -E 'Оконная система|трей|Область уведомлений|Значок|окно|Штатное' | cut -f2- || true
