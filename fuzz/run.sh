#!/usr/bin/env bash
# Builds the fuzzer with clang and runs it for a bounded time:
# fuzz/run.sh [SECONDS] [JOBS] [SEED]. Job k (from 1) runs with seed SEED + k
# (SEED defaults to 1), so each job searches on its own path and a run can be
# repeated; the jobs share the corpus. Any crash, sanitizer report, leak,
# time-out or out-of-memory fails the run (libFuzzer exits non-zero).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
jobs=${2:-1}
seed=${3:-1}
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKRV_FUZZ=ON -DKRV_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target krv_fuzz
work=build-fuzz/run
rm -rf "$work/seeds" "$work/artifacts"
mkdir -p "$work/corpus" "$work/artifacts"
python3 fuzz/make_corpus.py "$work/seeds" "$work/krv.dict"
cd "$work"
status=0
# One process per job rather than libFuzzer's -jobs, which hands every job
# the same -seed: they would all repeat one search.
pids=()
for k in $(seq 1 "$jobs"); do
  ../krv_fuzz -seed=$((seed + k)) -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=4096 \
              -dict=krv.dict -artifact_prefix=artifacts/ -print_final_stats=1 corpus seeds \
              >"fuzz-$k.log" 2>&1 &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid" || status=$?
done
for k in $(seq 1 "$jobs"); do
  echo "job $k (seed $((seed + k))):" && grep -E '^(stat::number_of_executed_units|Done)' "fuzz-$k.log" || true
done
# The findings are in the artifacts and the job logs.
# A slow unit (over 10 s, still under the time-out) is reported, not failed.
found=$(ls artifacts | grep -v '^slow-unit-' || true)
if [ -n "$(ls artifacts | grep '^slow-unit-' || true)" ]; then
  echo "slow inputs (not failures):" artifacts/slow-unit-*
fi
if [ -n "$found" ]; then
  echo "fuzzing found:" $found
  tail -n 30 fuzz-*.log 2>/dev/null || true
  exit 1
fi
exit "$status"
