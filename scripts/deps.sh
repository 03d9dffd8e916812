#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the program need, only when missing;
# with --tests also what the tests use (office suite for spreadsheet checks, time zone data,
# a local mail server and openssl for the mail report's throw-away certificates, the
# PostgreSQL 15 server whose throw-away cluster the history tests use); with
# --packaging what scripts/deb-check.sh and scripts/wayland-run.sh use; with --bench what the
# request-speed benchmark (bench/cycle/run.sh) uses.
set -euo pipefail
PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql qt6-5compat-dev
  qt6-webengine-dev qt6-declarative-dev qt6-httpserver-dev qt6-websockets-dev qt6-charts-dev
  libqscintilla2-qt6-dev libcurl4-openssl-dev libxlsxwriter-dev libzip-dev zlib1g-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core
  libsqlite3-dev
  qt6-translations-l10n
)
if [ "${1:-}" = "--tests" ]; then
  PACKAGES+=(libreoffice-calc-nogui tzdata python3-aiosmtpd openssl postgresql-15 postgresql-common)
fi
# --packaging: what the Debian package's install check and the Wayland run use.
if [ "${1:-}" = "--packaging" ]; then
  PACKAGES+=(debootstrap weston xwayland dpkg-dev file)
fi
# --bench: the benchmark's fake site and peer (Node.js, npm, Debian's Chromium) and the
# sqlite3 command that reads the history it compares. Node.js and npm are taken from Debian
# only when the commands are missing (a Node.js installed otherwise brings its own npm).
if [ "${1:-}" = "--bench" ]; then
  PACKAGES+=(chromium sqlite3)
  command -v node >/dev/null 2>&1 || PACKAGES+=(nodejs)
  command -v npm >/dev/null 2>&1 || PACKAGES+=(npm)
fi
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
