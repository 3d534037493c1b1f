#!/usr/bin/env bash
# Our cold b3dm of a 64-building tile (BM_B3dmBuild, glb-form blobs, glTF 2.0 without Draco)
# against the same rows merged by a JavaScript glTF pipeline (merge_tile.mjs), in one run; prints
# both times and how many times faster ours is (target: at least 40).
#
#   bench/tiles/pipeline/compare.sh [--cpu 4] [--iterations 20]
# Run after a release build (and scripts/npm's packages). --cpu pins both sides to one CPU with
# taskset. The city lives in a temporary folder that is removed at the end. Not part of ctest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
bin="$root/build/release/bin"
cpu="" iterations=20
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || { echo "$1 needs a value" >&2; exit 2; }
  case "$1" in
    --cpu) cpu="$2" ;;
    --iterations) iterations="$2" ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
for tool in "$bin/nkmodeldb" "$bin/nktiles_bench_bodies"; do
  [ -x "$tool" ] || { echo "build the release preset first ($tool)" >&2; exit 2; }
done
[ -d "$root/scripts/npm/node_modules/@gltf-transform/functions" ] ||
  { echo "install scripts/npm's packages first (npm ci in scripts/npm)" >&2; exit 2; }
pin=()
[ -z "$cpu" ] || pin=(taskset -c "$cpu")

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The city of BM_B3dmBuild/blobForm:0/buildings:64: the same options give the same rows.
"$bin/nkmodeldb" city "$work/city.nkd" --buildings 64 --compiled --simplified

"${pin[@]}" "$bin/nktiles_bench_bodies" \
  --benchmark_filter='^BM_B3dmBuild/draco:0/blobForm:0/buildings:64$' \
  --benchmark_repetitions=3 --benchmark_out="$work/ours.json" --benchmark_out_format=json \
  >"$work/ours.txt"
ours_ms="$(node -e '
  const r = require(process.argv[1]).benchmarks.filter(b => b.aggregate_name === "mean")[0];
  const scale = { ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 }[r.time_unit];
  console.log((r.real_time * scale).toFixed(4));' "$work/ours.json")"
js_ms="$("${pin[@]}" node "$root/bench/tiles/pipeline/merge_tile.mjs" "$work/city.nkd" \
  --iterations "$iterations" | sed -n 's/^pipeline_ms //p')"
echo "ours (BM_B3dmBuild/draco:0/blobForm:0/buildings:64): $ours_ms ms"
echo "JavaScript pipeline (merge, dedup, flatten, join): $js_ms ms"
awk -v o="$ours_ms" -v j="$js_ms" \
  'BEGIN { printf "ratio pipeline / ours: %.1f (target at least 40)\n", j / o }'
