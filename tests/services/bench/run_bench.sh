#!/bin/sh
# Load test of the built-in web server against nginx serving the same page bytes.
#   run_bench.sh <build-dir> [seconds] [connections]
# Starts www_bench (1310 monitored phones) and nginx on loopback, warms both up, then runs
# wrk against each for the given time and prints requests/s, latency percentiles and the
# server's resident memory before, during and after the run.
set -eu
BUILD=${1:?build dir}
SECS=${2:-60}
CONNS=${3:-50}
WWW_PORT=${WWW_PORT:-18080}
NGINX_PORT=${NGINX_PORT:-18081}
WORK=$(mktemp -d)
BENCH_PID=""
NGINX_PID=""
cleanup() {
  [ -n "$BENCH_PID" ] && kill "$BENCH_PID" 2>/dev/null || true
  [ -n "$NGINX_PID" ] && kill "$NGINX_PID" 2>/dev/null || true
  sleep 0.5
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

mkdir -p "$WORK/www/bench" "$WORK/logs"
"$BUILD/tests/services/bench/www_bench" --port "$WWW_PORT" --page-out "$WORK/www/bench/info.htm" --mutate \
  >"$WORK/bench.out" 2>&1 &
BENCH_PID=$!
for i in $(seq 1 50); do grep -q READY "$WORK/bench.out" 2>/dev/null && break; sleep 0.1; done
grep -q READY "$WORK/bench.out" || { echo "www_bench did not start"; cat "$WORK/bench.out"; exit 1; }

cat >"$WORK/nginx.conf" <<CONF
user root;
worker_processes auto;
daemon off;
pid $WORK/nginx.pid;
error_log $WORK/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $WORK/www;
    default_type text/html;
    location / { add_header Cache-Control no-store; add_header Referrer-Policy no-referrer; }
  }
}
CONF
nginx -c "$WORK/nginx.conf" -p "$WORK" &
NGINX_PID=$!
sleep 1

rss() { awk '/VmRSS/ {print $2}' /proc/"$BENCH_PID"/status; }
WWW_URL="http://127.0.0.1:$WWW_PORT/bench/info.htm"
NGINX_URL="http://127.0.0.1:$NGINX_PORT/bench/info.htm"
echo "page bytes: $(stat -c %s "$WORK/www/bench/info.htm")"
echo "same bytes: $(curl -s "$WWW_URL" | cmp -s - "$WORK/www/bench/info.htm" && echo yes || echo NO)"

echo "== warm-up (5 s each)"
wrk -t2 -c"$CONNS" -d5s "$NGINX_URL" >/dev/null
wrk -t2 -c"$CONNS" -d5s "$WWW_URL" >/dev/null

echo "== nginx, static file, ${SECS}s, $CONNS connections"
wrk -t2 -c"$CONNS" -d"${SECS}s" --latency "$NGINX_URL"

echo "== built-in server, ${SECS}s, $CONNS connections"
echo "rss_kb before: $(rss)"
( for i in $(seq 1 $((SECS / 10))); do sleep 10; echo "rss_kb at ${i}0s: $(rss)"; done ) &
SAMPLER=$!
wrk -t2 -c"$CONNS" -d"${SECS}s" --latency "$WWW_URL"
wait "$SAMPLER" 2>/dev/null || true
echo "rss_kb after: $(rss)"
