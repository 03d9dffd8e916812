#!/usr/bin/env bash
# Builds the program and runs it; arguments go to the program (e.g. WorkDir=/path/to/folder).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELLORA_BUILD_DIR:-$root/build}"
bash "$root/scripts/build.sh"
exec "$build/vellora" "$@"
