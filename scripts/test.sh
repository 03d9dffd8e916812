#!/usr/bin/env bash
# Builds everything and runs every test. Tests that start the embedded browser are labelled
# "browser" and run one at a time; the others run in parallel. The history tests run on the
# SQLite file and on a throw-away PostgreSQL 15 cluster that pg_virtualenv makes for the run
# (it names it through PGHOST, PGPORT, PGUSER, PGPASSWORD and drops it afterwards). "-t" keeps
# the cluster in a temporary folder also as root, so a cluster left by a killed run under
# /etc/postgresql never blocks the next run;
# VELLORA_PG_REQUIRED=1 makes those tests fail instead of skip when it cannot be reached.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELLORA_BUILD_DIR:-$root/build}"
bash "$root/scripts/deps.sh" --tests
bash "$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
cd "$build"
export VELLORA_PG_REQUIRED=1
pg_virtualenv -t -v 15 ctest --output-on-failure --parallel "$(nproc)" --timeout 900
