#!/usr/bin/env bash
# Checks the Debian package on a clean Debian 12 system: builds the program and the package,
# makes a minimal Debian 12 root with debootstrap (the mirror is the one this machine's apt
# uses), installs the package there with `apt install ./vellora_*.deb`, starts the program
# headless (its help, then the tray mode, ended by a second start with "Close"), and removes
# the package again. Needs root and `scripts/deps.sh --packaging`; takes some minutes and a
# few hundred megabytes of downloads, so it is not part of the test suite.
#
#   sudo scripts/deb-check.sh [build folder] [root folder]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
root="${2:-/var/tmp/vellora-deb-check}"

step() { printf '\n== %s\n' "$*"; }

step "package"
cmake --build "$build" --parallel 2 --target vellora
(cd "$build" && rm -f vellora_*.deb && cpack -G DEB >/dev/null)
deb="$(ls "$build"/vellora_*.deb)"
echo "$deb"

# The mirror this machine's apt uses (deb822 sources first, then the one-line list).
mirror="$(grep -h '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' | grep -v security | head -1 || true)"
if [ -z "$mirror" ]; then
  mirror="$(grep -h '^deb ' /etc/apt/sources.list 2>/dev/null | awk '{print $2}' | grep -v security | head -1 || true)"
fi
[ -n "$mirror" ] || { echo "No Debian mirror in this machine's apt sources" >&2; exit 1; }

mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
}
trap cleanup EXIT

step "clean Debian 12 root in $root"
if [ ! -x "$root/usr/bin/apt-get" ]; then
  rm -rf "$root"
  debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
    { tail -20 "$root.debootstrap.log"; exit 1; }
fi
for fs in proc sys dev dev/pts; do
  mount --bind "/$fs" "$root/$fs"
  mounted+=("$root/$fs")
done
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
in_root dpkg -l vellora >/dev/null 2>&1 && in_root apt-get purge -y -q vellora >/dev/null
before="$(in_root dpkg-query -W -f='${Package}\n' | sort)"

step "apt install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
in_root apt-get update -q >/dev/null
(cd "$root/tmp" && in_root sh -c "cd /tmp && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends ./$(basename "$deb")") |
  grep -E '^(Setting up vellora|Unpacking vellora|[0-9]+ upgraded)' || true
in_root dpkg -s vellora | grep -E '^(Status|Version):'
in_root sh -c 'ls -l /usr/bin/vellora /usr/lib/vellora/vellora /usr/share/applications/vellora.desktop /usr/share/icons/hicolor/48x48/apps/vellora.png'

step "vellora --help"
in_root sh -c 'vellora --help | head -3'

step "tray mode headless, then a second start with Close"
in_root sh -c '
  set -e
  useradd -m tester 2>/dev/null || true
  su tester -s /bin/sh -c "
    export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp/run-tester
    mkdir -p \$XDG_RUNTIME_DIR && chmod 700 \$XDG_RUNTIME_DIR
    vellora >/tmp/vellora-tray.out 2>&1 &
    pid=\$!
    for i in \$(seq 1 150); do [ -S \$XDG_RUNTIME_DIR/vellora.sock ] && break; sleep 0.2; done
    [ -S \$XDG_RUNTIME_DIR/vellora.sock ] && echo \"running: pid \$pid, channel \$XDG_RUNTIME_DIR/vellora.sock\"
    vellora Close
    wait \$pid
    echo \"ended with code \$?\"
    echo \"work folder: \$(ls ~/.local/share/Vellora | tr \"\\n\" \" \")\"
    grep -a -c . ~/.local/share/Vellora/vellora.log.txt | sed \"s/^/log lines: /\"
  "
'

step "apt remove --purge vellora"
in_root sh -c 'DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -q vellora' | grep -E '^(Removing|Purging|[0-9]+ upgraded)' || true
in_root sh -c 'DEBIAN_FRONTEND=noninteractive apt-get autoremove --purge -y -q' | grep -E '^[0-9]+ upgraded' || true
after="$(in_root dpkg-query -W -f='${Package}\n' | sort)"
left="$(in_root sh -c 'ls -d /usr/bin/vellora /usr/lib/vellora /usr/share/applications/vellora.desktop /usr/share/icons/hicolor/48x48/apps/vellora.png 2>/dev/null' || true)"
if [ -n "$left" ]; then echo "left behind: $left"; exit 1; fi
if [ "$before" != "$after" ]; then
  echo "packages differ from before the installation:"
  diff <(echo "$before") <(echo "$after") || true
  exit 1
fi
echo "removed: no file of the package and no dependency left"
