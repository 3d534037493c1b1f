#!/usr/bin/env bash
# Throughput of nkhost on cached tiles against nginx serving the same cached file, and nkhost
# serving that file from a folder (its viewer route: the server without the library). Both servers
# are pinned to the same CPUs with taskset (nginx with one worker per CPU); the load comes from
# wrk (keep-alive, several threads) pinned to other CPUs. Prints requests per second, CPU time
# per request (user + system, all threads or worker processes of the server) and how busy the
# server's CPUs were: below about 90 % the load generator, not the server, set the pace, and the
# ratio means little (give wrk more CPUs or connections).
#
#   bench/tiles/router/host_throughput.sh [--server-cpus 0,1] [--load-cpus 2-5]
#       [--connections 64] [--seconds 10] [--buildings 64]
# Run after a release build; everything lives in a temporary folder that is removed at the end.
# It takes about 3 x (seconds + 2) s, so it is not part of ctest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
bin="$root/build/release/bin"
server_cpus=0,1 load_cpus=2-5 connections=64 seconds=10 buildings=64
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || { echo "$1 needs a value" >&2; exit 2; }
  case "$1" in
    --server-cpus) server_cpus="$2" ;;
    --load-cpus) load_cpus="$2" ;;
    --connections) connections="$2" ;;
    --seconds) seconds="$2" ;;
    --buildings) buildings="$2" ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
for tool in wrk nginx taskset curl; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/debian-packages.txt)" >&2; exit 2; }
done
[ -x "$bin/nkhost" ] || { echo "build the release preset first" >&2; exit 2; }

# The number of CPUs in a taskset list such as "0,1" or "2-5,8".
cpu_count() {
  local n=0 part a b
  IFS=, read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    if [[ $part == *-* ]]; then a=${part%-*} b=${part#*-}; n=$((n + b - a + 1)); else n=$((n + 1)); fi
  done
  echo "$n"
}
server_n="$(cpu_count "$server_cpus")"
load_n="$(cpu_count "$load_cpus")"

work="$(mktemp -d "${TMPDIR:-/tmp}/nkhost-bench.XXXXXX")"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# CPU seconds (user + system) of processes and their children so far.
cpu_seconds() {
  local total=0 p ticks
  for p in "$@"; do
    for q in "$p" $(cat "/proc/$p/task/"*/children 2>/dev/null); do
      ticks="$(awk '{print $14 + $15}' "/proc/$q/stat" 2>/dev/null || echo 0)"
      total=$((total + ticks))
    done
  done
  awk -v t="$total" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.3f", t / hz }'
}

# One wrk run against url while server pids are measured: "requests/s cpu-us/request busy%".
measure() {
  local url="$1"; shift
  taskset -c "$load_cpus" wrk -t "$load_n" -c "$connections" -d 2s "$url" >/dev/null  # warm-up
  local before after out requests
  before="$(cpu_seconds "$@")"
  out="$(taskset -c "$load_cpus" wrk -t "$load_n" -c "$connections" -d "${seconds}s" "$url")"
  after="$(cpu_seconds "$@")"
  if printf '%s' "$out" | grep -q "Non-2xx"; then
    echo "non-2xx answers from $url:" >&2; printf '%s\n' "$out" >&2; exit 1
  fi
  requests="$(printf '%s' "$out" | awk '/requests in/ {print $1}')"
  awk -v r="$requests" -v s="$seconds" -v c="$(awk -v a="$before" -v b="$after" 'BEGIN{print b-a}')" \
      -v n="$server_n" 'BEGIN { printf "%.0f %.1f %.0f\n", r / s, 1e6 * c / r, 100 * c / (s * n) }'
}

mkdir -p "$work/home/data" "$work/home/cache"
for f in "$bin"/*.so "$bin/nkhost"; do ln -s "$f" "$work/home/"; done
"$bin/nkmodeldb" city "$work/home/data/city.nkd" --buildings "$buildings" --trees --compiled \
  --simplified >/dev/null
cat > "$work/home/NorkaCore.json" <<'JSON'
{"format":"NorkaCore-registry","version":1,"cachePath":"cache/","diagnostics":{"debugLog":"off"},
 "dataSources":[{"name":"city","path":"data/city.nkd","access":{"anonymous":"read"}}]}
JSON
mkdir -p "$work/www"
NORKA_HOME="$work/home" taskset -c "$server_cpus" "$work/home/nkhost" --source city --port 0 \
  --viewer "$work/www" > "$work/host.out" 2>&1 &
host_pid=$!
pids+=("$host_pid")
for _ in $(seq 100); do grep -q serving "$work/host.out" && break; sleep 0.1; done
port="$(grep -o '127.0.0.1:[0-9]*' "$work/host.out" | head -1 | cut -d: -f2)"
base="http://127.0.0.1:$port/tiles/city"

# The first body of the city's building layer, built once so that every later answer is cached.
doc="$(curl -s "$base/1_1_0.json")"
child="$(printf '%s' "$doc" | grep -o '"uri":"[^"]*\.json"' | head -1 | cut -d'"' -f4)"
sub="$(curl -s "$base/$child")"
tile="$(printf '%s' "$sub" | grep -o '"uri":"[^"]*\.b3dm"' | head -1 | cut -d'"' -f4)"
url="$base/$(dirname "$child")/$tile"
curl -s -o "$work/tile.b3dm" "$url"
echo "tile: $url ($(wc -c < "$work/tile.b3dm") bytes); servers on CPUs $server_cpus," \
     "wrk -t $load_n -c $connections on CPUs $load_cpus, ${seconds}s each"

mkdir -p "$work/nginx"
cp "$work/tile.b3dm" "$work/www/tile.b3dm"
# Started as root, nginx's workers run as another user: they must reach the file.
chmod 755 "$work" "$work/www" && chmod 644 "$work/www/tile.b3dm"
nginx_port=$((port == 65535 ? port - 1 : port + 1))
cat > "$work/nginx/nginx.conf" <<EOF2
worker_processes $server_n; daemon off; pid $work/nginx/nginx.pid; error_log $work/nginx/error.log;
events { worker_connections 1024; }
http { access_log off; sendfile on; tcp_nopush on; keepalive_requests 1000000;
  client_body_temp_path $work/nginx; proxy_temp_path $work/nginx; fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx; scgi_temp_path $work/nginx;
  server { listen 127.0.0.1:$nginx_port; root $work/www; } }
EOF2
taskset -c "$server_cpus" nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
nginx_pid=$!
pids+=("$nginx_pid")
for _ in $(seq 50); do curl -sf -o /dev/null "http://127.0.0.1:$nginx_port/tile.b3dm" && break; sleep 0.1; done

read -r host_rate host_cpu host_busy < <(measure "$url" "$host_pid")
read -r file_rate file_cpu file_busy < <(measure "http://127.0.0.1:$port/viewer/tile.b3dm" "$host_pid")
read -r nginx_rate nginx_cpu nginx_busy < <(measure "http://127.0.0.1:$nginx_port/tile.b3dm" "$nginx_pid")
printf '%-20s %12s %16s %12s\n' server "requests/s" "CPU us/request" "CPUs busy"
printf '%-20s %12s %16s %11s%%\n' "nkhost tile" "$host_rate" "$host_cpu" "$host_busy"
printf '%-20s %12s %16s %11s%%\n' "nkhost file" "$file_rate" "$file_cpu" "$file_busy"
printf '%-20s %12s %16s %11s%%\n' nginx "$nginx_rate" "$nginx_cpu" "$nginx_busy"
awk -v a="$host_rate" -v b="$nginx_rate" -v x="$host_cpu" -v y="$nginx_cpu" 'BEGIN {
  printf "ratio nkhost / nginx: %.3f requests/s, %.2f CPU time per request\n", a / b, x / y }'
for busy in "$host_busy" "$file_busy" "$nginx_busy"; do
  if [ "$busy" -lt 90 ]; then
    echo "warning: a server's CPUs were only $busy % busy: the load generator (or other work on those CPUs) set the pace" >&2
  fi
done
