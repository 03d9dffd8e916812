#!/usr/bin/env bash
# The request-cycle benchmark: the program asks every phone of a fake operator site on
# 127.0.0.1 once (batch export), in each of its modes, and a headless Chromium driven by
# Playwright asks the same accounts; prints one table (cycle time, time per request, peak
# memory of the whole process tree) and checks that all modes of the program gave the same
# information table and history. See docs/request-speed.md.
#
#   bash bench/cycle/run.sh [name:Key=Value,Key=Value ...]
#
# Each argument is one more mode of the program: its name and the settings of section
# [Requests] of its "Options.ini". The modes of bench/cycle/modes.txt always run (MODES="a b"
# picks some of them).
# Environment: PHONES (default 100, at most 999); MODES; PEER_WAITS (default "value
# networkidle", empty: no peer); VELLORA_BUILD_DIR (default ./build; the program is built there
# when missing); OUT_DIR (default bench/cycle/out/<date-time>); CYCLE_LIMIT_S (the most one
# cycle may take before it is ended, default 60 s per phone + 120 s).
# Exit code: 0 when every check passed, 1 when one failed, 2 on bad arguments.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
PHONES=${PHONES:-100}
PEER_WAITS=${PEER_WAITS-value networkidle}
build=${VELLORA_BUILD_DIR:-$root/build}
out=${OUT_DIR:-$here/out/$(date +%Y%m%d-%H%M%S)}
if ! [[ "$PHONES" =~ ^[0-9]+$ ]] || ((PHONES < 1 || PHONES > 999)); then
  echo "run.sh: PHONES must be 1..999" >&2
  exit 2
fi
limit=${CYCLE_LIMIT_S:-$((PHONES * 60 + 120))}

# --- the modes --------------------------------------------------------------------------
declare -a names=() settings=()
while read -r name rest; do
  [[ -z "$name" || "$name" == \#* ]] && continue
  if [[ -n "${MODES:-}" && " $MODES " != *" $name "* ]]; then continue; fi
  names+=("$name")
  settings+=("$rest")
done <"$here/modes.txt"
for arg in "$@"; do
  if ! [[ "$arg" =~ ^([A-Za-z0-9_+-]+):(.*)$ ]]; then
    echo "run.sh: a mode is name:Key=Value,Key=Value, not \"$arg\"" >&2
    exit 2
  fi
  names+=("${BASH_REMATCH[1]}")
  settings+=("${BASH_REMATCH[2]//,/ }")
done
if ((${#names[@]} == 0)); then
  echo "run.sh: no mode to run (MODES=\"${MODES:-}\")" >&2
  exit 2
fi

# --- what the benchmark needs, installed only when missing --------------------------------
if ! command -v node >/dev/null || ! command -v npm >/dev/null || [ ! -x /usr/bin/chromium ] || ! command -v sqlite3 >/dev/null; then
  bash "$root/scripts/deps.sh" --bench
fi
locked=$(node -p "require('$here/package-lock.json').packages['node_modules/playwright-core'].version")
have=$(node -p "try { require('$here/node_modules/playwright-core/package.json').version } catch { '' }")
if [ "$locked" != "$have" ]; then
  (cd "$here" && npm ci --no-audit --no-fund)
fi
if [ ! -x "$build/vellora" ]; then
  bash "$root/scripts/deps.sh"
  [ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  ninja -C "$build" -j2 vellora
fi
exe=$build/vellora

# --- the fake site ------------------------------------------------------------------------
mkdir -p "$out" "$here/out"
site_pid=""
cleanup() {
  if [ -n "$site_pid" ]; then kill "$site_pid" 2>/dev/null || true; wait "$site_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
rm -f "$out/site.port"
node "$here/site.mjs" --accounts "$PHONES" --port-file "$out/site.port" >"$out/site.log" 2>&1 &
site_pid=$!
for _ in $(seq 100); do
  [ -s "$out/site.port" ] && break
  kill -0 "$site_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$out/site.port" ]; then
  echo "run.sh: the fake site did not start:" >&2
  cat "$out/site.log" >&2
  exit 1
fi
site="http://127.0.0.1:$(cat "$out/site.port")"
echo "fake site: $site, $PHONES accounts; results in $out"

# --- the program, once per mode, each on a fresh work folder -------------------------------
for i in "${!names[@]}"; do
  name=${names[$i]}
  wd=$out/$name
  rm -rf "$wd"
  mkdir -p "$wd"
  chmod 700 "$wd"  # also the session's runtime folder
  node "$here/gen.mjs" --exe "$exe" --site "$site" --phones "$PHONES" --out "$wd" \
    --requests "${settings[$i]}" --password-cache "$here/out/passwords.tsv" >/dev/null
  # The program as a link inside the work folder, so that its log lies there too.
  ln "$exe" "$wd/vellora" 2>/dev/null || cp "$exe" "$wd/vellora"
  echo "mode $name (${settings[$i]:-no settings}): $PHONES phones ..."
  rc=0
  (
    cd "$wd"
    export HOME="$wd" XDG_CONFIG_HOME="$wd/config" XDG_RUNTIME_DIR="$wd"
    unset XDG_CACHE_HOME
    export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
    exec node "$here/measure.mjs" --json "$out/$name.measure.json" --stdout "$out/$name.stdout" --stderr "$out/$name.stderr" \
      -- timeout --kill-after=10 "$limit" "$wd/vellora" "WorkDir=$wd" "/OutFile=$wd/info.txt" /UseHistory=Yes
  ) || rc=$?
  echo "  ended with code $rc after $(node -p "require('$out/$name.measure.json').wallMs / 1000") s"
done

# --- the peer -------------------------------------------------------------------------------
for wait in $PEER_WAITS; do
  echo "peer: chromium+playwright, wait $wait: $PHONES accounts ..."
  rc=0
  node "$here/measure.mjs" --json "$out/peer-$wait.measure.json" --stdout "$out/peer-$wait.stdout" --stderr "$out/peer-$wait.stderr" \
    -- timeout --kill-after=10 "$limit" node "$here/peer.mjs" --site "$site" --phones "$PHONES" --wait "$wait" \
    --json "$out/peer-$wait.json" || rc=$?
  echo "  ended with code $rc"
done

node -e "fetch(process.argv[1]).then((r) => r.text()).then((t) => process.stdout.write(t + '\\n'))" "$site/stats" \
  >"$out/site-stats.json" 2>/dev/null || true
echo
node "$here/report.mjs" --out "$out" --phones "$PHONES" --modes "${names[*]}" --peers "$PEER_WAITS"
