#!/usr/bin/env bash
# Runs every fuzz target of the build folder for the given seconds; corpora live in
# fuzz/corpus-<target> (not committed), seeded from the samples and test fixtures of its format.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
# Seed files of each target: the samples and test fixtures of its format.
seed_patterns() {
  case "$1" in
    fuzz_polygon_file) echo "samples/communes_*[!s].txt tests/fixtures/*polygon*" ;;
    fuzz_zone_file) echo "samples/*zones*.txt tests/fixtures/*zone*" ;;
    fuzz_grouping_file) echo "samples/*groupes*.txt" ;;
    fuzz_osm_ways) echo "samples/*troncons*.osm tests/fixtures/*ways*" ;;
    fuzz_osm_outline) echo "samples/*-*.osm tests/fixtures/*outline*" ;;
    fuzz_kml) echo "samples/*.kml tests/fixtures/*.kml" ;;
    fuzz_sixminute_line) echo "samples/6min/*.csv" ;;
    *) echo "" ;;
  esac
}
for t in "$build"/fuzz/${FUZZ_ONLY:-fuzz_*}; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  corpus="$root/fuzz/corpus-$name"
  mkdir -p "$corpus"
  seeds=()
  seeddir="$build/seeds-$name"
  rm -rf "$seeddir" && mkdir -p "$seeddir"
  for pattern in $(seed_patterns "$name"); do
    for f in $root/$pattern; do [ -f "$f" ] && cp "$f" "$seeddir/"; done
  done
  seeds+=("$seeddir")
  echo "== $name for ${seconds}s"
  # A smaller quarantine and no fill of new blocks: each run allocates afresh, and on a virtual
  # machine the page faults of a 256 MB quarantine and the fills cost more than the runs themselves.
  if ! ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=64:max_malloc_fill_size=0 "$t" -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$root/fuzz/" "$corpus" "${seeds[@]}" 2>"$build/$name.log"; then
    status=1
    tail -40 "$build/$name.log"
  else
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/$name.log" || true
  fi
done
exit $status
