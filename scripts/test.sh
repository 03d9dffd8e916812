#!/usr/bin/env bash
# Builds everything and runs every test. Tests that start the embedded browser are labelled
# "browser" and run one at a time; the others run in parallel.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELLORA_BUILD_DIR:-$root/build}"
bash "$root/scripts/deps.sh" --tests
bash "$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 900
