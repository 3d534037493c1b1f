#!/usr/bin/env bash
# Throughput of nkhost on cached tiles, measured with ApacheBench (ab, keep-alive, 8 clients) on
# loopback, beside nginx serving the same cached file when nginx is installed (it is not
# installed for this: a package install would start a server of its own). Prints requests per
# second of both and their ratio (target: nkhost at least 0.7 of nginx).
#
#   bench/tiles/router/host_throughput.sh [--requests N] [--buildings N]
# Run after a release build; everything lives in a temporary folder that is removed at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
bin="$root/build/release/bin"
requests=20000 buildings=64
while [ $# -gt 0 ]; do
  case "$1" in
    --requests) requests="$2"; shift 2 ;;
    --buildings) buildings="$2"; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
command -v ab >/dev/null || { echo "ab (apache2-utils) is needed" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/nkhost-bench.XXXXXX")"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/home/data" "$work/home/cache"
for f in "$bin"/*.so "$bin/nkhost"; do ln -s "$f" "$work/home/"; done
"$bin/nkmodeldb" city "$work/home/data/city.nkd" --buildings "$buildings" --trees --compiled \
  --simplified >/dev/null
cat > "$work/home/NorkaCore.json" <<'JSON'
{"format":"NorkaCore-registry","version":1,"cachePath":"cache/","diagnostics":{"debugLog":"off"},
 "dataSources":[{"name":"city","path":"data/city.nkd","access":{"anonymous":"read"}}]}
JSON
NORKA_HOME="$work/home" "$work/home/nkhost" --source city --port 0 > "$work/host.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q serving "$work/host.out" && break; sleep 0.1; done
port="$(grep -o '127.0.0.1:[0-9]*' "$work/host.out" | head -1 | cut -d: -f2)"
base="http://127.0.0.1:$port/tiles/city"

# The first body of the city's building layer, built once so that every later answer is cached.
doc="$(curl -s "$base/1_1_0.json")"
child="$(printf '%s' "$doc" | grep -o '"uri":"[^"]*\.json"' | head -1 | cut -d'"' -f4)"
sub="$(curl -s "$base/$child")"
tile="$(printf '%s' "$sub" | grep -o '"uri":"[^"]*\.b3dm"' | head -1 | cut -d'"' -f4)"
url="$base/$(dirname "$child")/$tile"
curl -s -o /dev/null "$url"
echo "tile: $url ($(curl -s "$url" | wc -c) bytes)"

rate() { ab -q -k -c 8 -n "$requests" "$1" | awk '/Requests per second/ {print $4}'; }
host_rate="$(rate "$url")"
echo "nkhost: $host_rate requests/s"

if command -v nginx >/dev/null; then
  cached="$(find "$work/home/cache" -name '*.b3dm' | head -1)"
  mkdir -p "$work/www" "$work/nginx"
  cp "$cached" "$work/www/tile.b3dm"
  cat > "$work/nginx/nginx.conf" <<EOF2
worker_processes 1; daemon off; pid $work/nginx/nginx.pid; error_log $work/nginx/error.log;
events { worker_connections 256; }
http { access_log off; sendfile on; keepalive_requests 100000;
  client_body_temp_path $work/nginx; proxy_temp_path $work/nginx; fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx; scgi_temp_path $work/nginx;
  server { listen 127.0.0.1:$((port + 1)); root $work/www; } }
EOF2
  nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
  pids+=($!)
  sleep 0.5
  nginx_rate="$(rate "http://127.0.0.1:$((port + 1))/tile.b3dm")"
  echo "nginx: $nginx_rate requests/s"
  awk -v a="$host_rate" -v b="$nginx_rate" 'BEGIN { printf "ratio nkhost / nginx: %.3f (target at least 0.7)\n", a / b }'
else
  echo "nginx is not installed: no comparison"
fi
